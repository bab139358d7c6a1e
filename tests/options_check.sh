#!/usr/bin/env bash
# --help, the README's table of options and the manual page's OPTIONS name the same options in
# both forms, and the same exit codes; and the program takes each option that --help lists, in
# its short and its long form alike, without naming it as unused.
# Usage: options_check.sh PROGRAM README MANUAL_PAGE
set -u
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") readme=$2 page=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

# "-o --output" pairs, one a line, sorted; --help and --version as they stand.
help=$("$prog" --help) || fail "--help exits non-zero"
from_help=$(sed -nE 's/^  (-[a-zA-Z]), (--[a-z-]+).*/\1 \2/p; s/^      (--[a-z-]+) .*/\1/p' <<<"$help" |
  sort)
from_readme=$(sed -nE 's/^\| `(-[a-zA-Z])[^`]*`, `(--[a-z-]+)[^`]*` \|.*/\1 \2/p;
  s/^\| `(--[a-z-]+)`, `(-[a-zA-Z])` \|.*/\2 \1/p; s/^\| `(--[a-z-]+)[^`]*` \|.*/\1/p' "$readme" |
  sort -u)
# The manual page: the line behind each .TP under OPTIONS, with groff's escapes undone, names
# a short option, a long one or both.
from_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p}' |
  sed -E 's/\\-/-/g; s/\\f[RBIP]//g; s/"//g' | while read -r line; do
    short=$(grep -oE '(^| )-[a-zA-Z]( |,|$)' <<<"$line" | head -n 1 | tr -d ' ,')
    long=$(grep -oE -- '--[a-z-]+' <<<"$line" | head -n 1)
    echo "${short:+$short }$long"
  done | sort -u)
[ -n "$from_help" ] || fail "--help lists no options"
[ "$from_readme" = "$from_help" ] ||
  fail "README's options differ from --help's: $(diff <(echo "$from_help") <(echo "$from_readme") | tr '\n' ' ')"
[ "$from_page" = "$from_help" ] ||
  fail "the manual page's options differ from --help's: $(diff <(echo "$from_help") <(echo "$from_page") | tr '\n' ' ')"

codes_help=$(sed -nE 's/^  ([0-9])  .*/\1/p' <<<"$help" | tr '\n' ' ')
codes_readme=$(sed -n '/^## Exit codes/,/^## /p' "$readme" | sed -nE 's/^\| ([0-9]) \|.*/\1/p' |
  tr '\n' ' ')
codes_page=$(sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /p' "$page" | sed -nE 's/^\.B ([0-9])$/\1/p' |
  tr '\n' ' ')
[ -n "$codes_help" ] && [ "$codes_readme" = "$codes_help" ] && [ "$codes_page" = "$codes_help" ] ||
  fail "exit codes: --help '$codes_help', README '$codes_readme', manual page '$codes_page'"

# Each pair behind the input, short and then long: the same files, output and exit code, and
# nothing named as unused. (--help and --version count only as the first argument.)
cd "$tmp" || exit 1
printf 'c <d> e;\nf;\n' >song.mml
while read -r short long; do
  [ -n "$long" ] && [ "$long" != --help ] || continue
  for form in short long; do
    opt=${!form}
    args=("$opt")
    case $short in
      -o) args+=(out.asm) ;;
      -d) args+=(dir) ;;
    esac
    rm -rf "$form" && mkdir -p "$form/dir" && cp song.mml "$form/"
    (cd "$form" && "$prog" song.mml "${args[@]}" >../"$form.out" 2>../"$form.err")
    echo $? >>"$form.out"
    rm "$form/song.mml"
    if grep -q 'ignored\|taken as' "$form.err"; then
      fail "$opt named as unused: $(cat "$form.err")"
    fi
  done
  diff -r short long >/dev/null && cmp -s short.out long.out && cmp -s short.err long.err ||
    fail "$short and $long do not do the same"
  [ -n "$(find short -type f)" ] || fail "$short wrote no file"
done <<<"$from_help"
[ $failed -eq 0 ] && echo "options: $(wc -l <<<"$from_help") in --help, README and the manual page"
exit $failed
