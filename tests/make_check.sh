#!/usr/bin/env bash
# examples/Makefile as a user runs it: on a clean copy with -j it builds every song's outputs,
# each the very bytes that the program writes run by hand; after one song is touched only that
# song is rebuilt; and where every song fails under -W (a stray letter), make fails and every
# old output stays as it was, the pipeline's included.
# Exits 77 (skipped) where make or bash's pipefail (the Makefile's shell) is missing.
# Usage: make_check.sh PROGRAM EXAMPLES_DIR
set -u
prog=$1 examples=$2
command -v make >/dev/null || { echo "make is missing: skipped"; exit 77; }
[ -x /bin/bash ] || { echo "/bin/bash is missing: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -R "$examples" "$tmp/ex"
cd "$tmp/ex" || exit 1
outputs=(song.asm intro/intro-0.asm intro/intro-1.asm intro/intro-2.asm intro/intro.tracks boss.inc)
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}
build() { make -j4 MML2VOZ="$prog" "$@" >"$tmp/make.log" 2>&1; }

# A clean copy, all rules side by side.
build || { fail "make -j4 on a clean copy:"; cat "$tmp/make.log"; }
for f in "${outputs[@]}"; do [ -f "$f" ] || fail "make wrote no $f"; done
mkdir "$tmp/hand"
"$prog" song.mml -q -o "$tmp/hand/song.asm" 2>/dev/null
"$prog" intro.mml -q -s -o "$tmp/hand/intro.asm" 2>/dev/null
"$prog" boss.mml -q -o - 2>/dev/null | sed '1s/^$/boss:/' >"$tmp/hand/boss.inc"
for f in song.asm intro/intro-0.asm intro/intro-1.asm intro/intro-2.asm boss.inc; do
  cmp -s "$f" "$tmp/hand/$(basename "$f")" || fail "$f is not what the program writes by hand"
done
[ -s "$tmp/hand/boss.inc" ] && [ "$(head -n 1 boss.inc)" = "boss:" ] ||
  fail "boss.inc does not begin with its label"

# Every file set back in time, then one song touched: only its outputs are made again.
find . -type f -exec touch -d '-10 seconds' {} +
touch -d '-5 seconds' "$tmp/mark"
touch intro.mml
build || { fail "make -j4 after touching intro.mml:"; cat "$tmp/make.log"; }
rebuilt=$(find . -type f -newer "$tmp/mark" ! -name intro.mml | sort | tr '\n' ' ')
want="./intro/intro-0.asm ./intro/intro-1.asm ./intro/intro-2.asm ./intro/intro.tracks "
[ "$rebuilt" = "$want" ] || fail "touching intro.mml rebuilt '$rebuilt', not '$want'"
build && grep -q 'Nothing to be done' "$tmp/make.log" || fail "a second make did something"

# Every song with a warning in a track of its own, which would change its output: make -k tries
# each rule, each fails, and no output changes.
mkdir "$tmp/old"
cp -R . "$tmp/old/ex"
for s in song intro boss; do printf 'c n;\n' >>"$s.mml"; done
if build -k; then
  fail "make succeeded on songs that fail under -W"
else
  for s in song intro boss; do
    grep -q "$s.mml:.*'n'" "$tmp/make.log" || fail "make did not convert $s.mml under -W"
  done
fi
for f in "${outputs[@]}"; do
  cmp -s "$f" "$tmp/old/ex/$f" || fail "$f changed though its song failed under -W"
done
leftover=$(find . -name '*.tmp' -o -name '.*.asm.*' | tr '\n' ' ')
[ -z "$leftover" ] || fail "a failed build left $leftover"
[ $failed -eq 0 ] && echo "make: examples/Makefile builds, rebuilds one song, and keeps old outputs"
exit $failed
