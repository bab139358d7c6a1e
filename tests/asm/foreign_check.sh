#!/usr/bin/env bash
# Songs brought from other MML formats: every line of the output that the assembler rejects
# came from an input line that -w warned about. Each generated song (asm_tool foreign) is
# converted with -w and assembled; where the assembler rejects the output, each of its lines is
# assembled alone to find those it rejects (behind an unterminated string the assembler names
# the wrong lines of a whole file). An output line is traced to the input line it came from by
# converting the song's first lines alone, one more at a time, and counting the lines written.
# Exits 77 (skipped) where the assembler is missing.
# Usage: foreign_check.sh PROGRAM ASM_TOOL
set -u
as=z80-unknown-coff-as
if ! command -v "$as" >/dev/null; then
  echo "$as is missing (Debian package binutils-z80): skipped"
  exit 77
fi
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
"$tool" foreign . >/dev/null || { echo "FAIL the songs could not be written"; exit 1; }

failed=0 rejected=0 songs=0
for m in [0-9]*.mml; do
  songs=$((songs + 1))
  "$prog" "$m" -q -w -o out.asm 2>warnings.txt
  "$as" -o out.o out.asm 2>/dev/null && continue
  mapfile -t output <out.asm
  bad=()
  for n in "${!output[@]}"; do
    printf '%s\n' "${output[$n]}" >line.asm
    "$as" -o line.o line.asm 2>/dev/null || bad+=("$((n + 1))")
  done
  if [ ${#bad[@]} -eq 0 ]; then
    echo "FAIL $m: the assembler rejects the output but none of its lines alone"
    failed=$((failed + 1))
    continue
  fi
  # lines[L]: the output lines that the song's first L input lines write.
  total=$(wc -l <"$m")
  lines=(0)
  for ((l = 1; l <= total; l++)); do
    head -n "$l" "$m" >part.mml
    "$prog" part.mml -q -o part.asm 2>/dev/null
    lines+=("$(wc -l <part.asm)")
  done
  for n in "${bad[@]}"; do
    rejected=$((rejected + 1))
    l=1
    while [ "$l" -lt "$total" ] && [ "${lines[$l]}" -lt "$n" ]; do l=$((l + 1)); done
    if ! grep -q "^$m:$l:[0-9]*: warning: " warnings.txt; then
      echo "FAIL $m: output line $n, from input line $l, is rejected without a warning there"
      sed -n "${l}p" "$m" | cat -A | sed 's/^/  input | /'
      sed -n "${n}p" out.asm | cat -A | sed 's/^/  output | /'
      printf '%s\n' "${output[$((n - 1))]}" >line.asm
      "$as" -o line.o line.asm 2>&1 | grep -v ': Assembler messages:$' | sed 's/^/  /'
      failed=$((failed + 1))
    fi
  done
done
echo "$songs songs from other formats: $rejected output lines rejected, $failed of them unwarned"
[ "$failed" -eq 0 ] && [ "$rejected" -gt 0 ]
