#!/usr/bin/env bash
# Writes the seed corpora of the converter's fuzz targets, one folder per target: every input
# of the golden cases and the example song under each of the target's run headers
# (fuzz/targets.sh), cut to the target's longest input. A song that reaches the end of the
# first input block gives the targets that place their text behind blanks its bytes from 127
# before that end on, at the same offsets. Usage: make_corpus.sh SOURCE_DIR OUT_DIR
set -euo pipefail
src=$1
out=$2
. "$src/fuzz/targets.sh"
block=65536
songs=()
while IFS= read -r -d '' f; do songs+=("$f"); done < <(find "$src/tests/cases" "$src/examples" \
  -type f ! -path '*/expected/*' ! -path '*/expected-windows/*' ! -name args ! -name setup \
  ! -name posix-only -print0 | sort -z)
for t in "${converter_targets[@]}"; do
  mkdir -p "$out/$t"
  n=0
  for f in "${songs[@]}"; do
    n=$((n + 1))
    for h in $(seed_headers "$t"); do
      header_bytes=$(($(printf "$h" | wc -c)))
      keep=$(($(max_len "$t") - header_bytes))
      if placed_text "$t" && [ "$(stat -c %s "$f")" -ge $((block - 127)) ]; then
        { printf "${h:0:4}\\377"; tail -c +$((block - 127 + 1)) "$f" | head -c "$keep"; }
      else
        { printf "$h"; head -c "$keep" "$f"; }
      fi >"$out/$t/seed-$n-${h//\\/}"
    done
  done
  echo "$t: $(find "$out/$t" -type f | wc -l) seeds in $out/$t"
done
