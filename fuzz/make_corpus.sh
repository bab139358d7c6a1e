#!/usr/bin/env bash
# Writes the seed corpus: every input of the golden cases and the example song, each under a
# few run headers (see fuzz_convert.cpp): plain, -s, -s -r -c -w read byte by byte, -s with the
# file of track 2 failing to open, and -W. Usage: make_corpus.sh SOURCE_DIR OUT_DIR
set -euo pipefail
src=$1
out=$2
mkdir -p "$out"
n=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  for h in '\000\000\000\000' '\001\000\000\000' '\117\000\000\000' '\001\001\002\000' \
    '\200\000\000\000'; do
    { printf "$h"; cat "$f"; } >"$out/seed-$n-${h//\\/}"
  done
done < <(find "$src/tests/cases" "$src/examples" -type f ! -path '*/expected/*' \
  ! -path '*/expected-windows/*' ! -name args ! -name setup ! -name posix-only -print0 | sort -z)
echo "seed corpus: $((n * 5)) inputs in $out"
