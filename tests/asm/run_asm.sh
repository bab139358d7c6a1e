#!/usr/bin/env bash
# Proves the converter's output against a real assembler: every output file of the single-file
# golden cases and of a generated corpus is assembled with GNU as for the Z80, and the bytes it
# assembles to must be exactly the bytes the data lines stand for, as read by `asm_tool bytes`.
# The assembler must report no error; of its warnings only these are expected:
#   8-bit overflow          numbers above 255 are part of the format; the low 8 bits are kept
#   end of file not at end of a line, end of file in comment
#                           the output ends where the input ends, line end or not
# Golden cases listed in excluded.txt are left out, with the reason there; cases that write no
# output file are left out and named. Exits 77 (skipped) where the assembler is missing.
# Usage: run_asm.sh PROGRAM ASM_TOOL CASES_DIR EXCLUDED
set -u
as=z80-unknown-coff-as
objcopy=z80-unknown-coff-objcopy
if ! command -v "$as" >/dev/null || ! command -v "$objcopy" >/dev/null; then
  echo "$as or $objcopy is missing (Debian package binutils-z80): skipped"
  exit 77
fi
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool=$2
cases=$(cd "$3" && pwd)
excluded=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
files=0

# Assembles one output file and compares its bytes; LABEL names it in a failure.
check() {
  local f=$1 label=$2 o="$scratch/out.o"
  rm -f "$o" "$scratch/got" "$scratch/want"
  files=$((files + 1))
  if ! "$as" -o "$o" "$f" 2>"$scratch/as.err"; then
    echo "FAIL $label: the assembler failed"
    head -n 10 "$scratch/as.err"
    failed=$((failed + 1))
    return
  fi
  local other
  other=$(grep -v -e ': Assembler messages:$' -e ': Warning: 8-bit overflow' \
    -e ': Warning: end of file not at end of a line; newline inserted$' \
    -e ': Warning: end of file in comment; newline inserted$' "$scratch/as.err")
  if [ -n "$other" ]; then
    echo "FAIL $label: unexpected assembler messages"
    printf '%s\n' "$other" | head -n 10
    failed=$((failed + 1))
    return
  fi
  if ! "$objcopy" -O binary -j .text "$o" "$scratch/got"; then
    echo "FAIL $label: objcopy failed"
    failed=$((failed + 1))
    return
  fi
  if ! "$tool" bytes "$f" >"$scratch/want"; then
    echo "FAIL $label: the output is not in the data format"
    failed=$((failed + 1))
    return
  fi
  if ! cmp -s "$scratch/want" "$scratch/got"; then
    echo "FAIL $label: assembled bytes differ from the data lines (expected, then assembled)"
    diff <(od -An -tx1 -v "$scratch/want") <(od -An -tx1 -v "$scratch/got") | head -n 10
    failed=$((failed + 1))
  fi
}

# Checks every VOZMML file that a run in folder WORK wrote; an unchanged input is no output.
# Prints nothing and returns 1 when there is none.
check_outputs() {
  local work=$1 label=$2 inputs=$3 f found=1
  for f in "$work"/VOZMML-*.asm; do
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    [ -n "$inputs" ] && [ -e "$inputs/$(basename "$f")" ] && continue
    check "$f" "$label/$(basename "$f")"
    found=0
  done
  return $found
}

# The golden cases whose arguments hold no -s, run as the golden test runs them.
golden=0
skipped=()
for c in "$cases"/*/; do
  c=${c%/}
  name=$(basename "$c")
  [ -f "$c/args" ] || continue
  grep -q "^$name[[:space:]]" "$excluded" && continue
  mapfile -t args <"$c/args"
  split=0
  for a in "${args[@]:1}"; do [[ $a == -s* ]] && split=1; done
  [ $split -eq 1 ] && continue
  work="$scratch/golden/$name"
  mkdir -p "$work"
  for f in "$c"/*; do
    case $(basename "$f") in
      args | stdin | setup | expected | expected-windows | posix-only) ;;
      *) cp -pR "$f" "$work/" ;;
    esac
  done
  in=/dev/null
  [ -f "$c/stdin" ] && in="$c/stdin"
  (
    cd "$work" || exit 99
    [ -f "$c/setup" ] && bash "$c/setup"
    cat "$in" | "$prog" "${args[@]}" >/dev/null 2>&1
    exit 0
  )
  if check_outputs "$work" "case $name" "$c"; then
    golden=$((golden + 1))
  else
    skipped+=("$name")
  fi
done
[ ${#skipped[@]} -gt 0 ] && echo "cases that write no output, not assembled: ${skipped[*]}"

# The generated corpus.
mkdir -p "$scratch/corpus"
"$tool" corpus "$scratch/corpus" >/dev/null || {
  echo "FAIL the corpus could not be written"
  exit 1
}
corpus=0
for m in "$scratch/corpus"/*.mml; do
  n=$(basename "$m" .mml)
  opts=()
  [ -f "${m%.mml}.args" ] && mapfile -t opts <"${m%.mml}.args"
  work="$scratch/run/$n"
  mkdir -p "$work"
  before=$failed
  (cd "$work" && "$prog" "$m" "${opts[@]}" >/dev/null 2>&1)
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAIL corpus $n: the converter exited $rc"
    failed=$((failed + 1))
  elif ! check_outputs "$work" "corpus $n${opts[*]:+ (${opts[*]})}" ""; then
    echo "FAIL corpus $n: no output file"
    failed=$((failed + 1))
  fi
  corpus=$((corpus + 1))
  if [ $failed -gt $before ]; then
    echo "  the input, control characters made visible:"
    cat -A "$m" | head -n 20 | sed 's/^/  | /'
    echo
  fi
done

echo "assembled $files files from $golden golden cases and $corpus corpus inputs: $failed failed"
[ $failed -eq 0 ] && [ $golden -gt 0 ] && [ $corpus -gt 0 ]
