#!/usr/bin/env bash
# Outputs on a real file system: a run puts its files in place only when it has succeeded, and
# a failed or interrupted one leaves every target as it was and no temporary behind.
# Usage: placement_check.sh PROGRAM
set -u
prog=$1
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
failed=0
fail() {
  echo "FAIL $case: $*"
  failed=1
}

# A fresh folder for each case, with a song and the output a good run makes of it.
begin() {
  case=$1
  work="$top/$case"
  mkdir -p "$work"
  cd "$work" || exit 1
  printf 'c d e;\nf g;\n' >song.mml
  "$prog" song.mml -q -o "$top/good.asm" && "$prog" song.mml -q -s -o "$top/good.asm" || exit 1
}
# No temporary is left in the folder ($1, default .).
no_leftovers() {
  local left
  left=$(find "${1:-.}" -maxdepth 1 -name '.*.??????' | head -n 3)
  [ -z "$left" ] || fail "temporaries left: $left"
}
# The file holds the text.
holds() { [ "$(cat "$1")" = "$2" ] || fail "$1 does not hold '$2'"; }
expect_status() { [ "$1" = "$2" ] || fail "exit code $1, expected $2"; }

begin replaces
echo old >VOZMML-0.asm
"$prog" song.mml -q
expect_status $? 0
cmp -s VOZMML-0.asm "$top/good.asm" || fail "the file was not replaced"
no_leftovers

begin file-size-limit
echo old >VOZMML-0.asm
for i in $(seq 2000); do printf 'c8 d16 e4.\n'; done >big.mml
(ulimit -f 4; "$prog" big.mml -q >/dev/null 2>err.txt)
expect_status $? 5
holds VOZMML-0.asm old
grep -q "VOZMML-0.asm: File too large" err.txt || fail "no reason: $(cat err.txt)"
no_leftovers

begin read-error
echo old >VOZMML-0.asm
mkdir folder
"$prog" folder -q >/dev/null 2>&1
expect_status $? 2
holds VOZMML-0.asm old
no_leftovers

begin later-track-fails
for t in 0 1 2; do echo "old $t" >VOZMML-$t.asm; done
printf 'c;d;e;f;\n' >song.mml
chmod 444 VOZMML-2.asm
[ "$(id -u)" = 0 ] && { rm VOZMML-2.asm; mkdir VOZMML-2.asm; }  # root writes any file
"$prog" song.mml -q -s >/dev/null 2>&1
expect_status $? 5
holds VOZMML-0.asm "old 0"
holds VOZMML-1.asm "old 1"
no_leftovers

begin link
echo old >real.asm
ln -s real.asm VOZMML-0.asm
"$prog" song.mml -q
expect_status $? 0
[ -L VOZMML-0.asm ] || fail "the link was replaced by a file"
cmp -s real.asm "$top/good.asm" || fail "the file behind the link was not replaced"
no_leftovers

begin link-into-a-folder
mkdir out
echo old >out/real.asm
ln -s out/real.asm VOZMML-0.asm
"$prog" song.mml -q
cmp -s out/real.asm "$top/good.asm" || fail "the file behind the link was not replaced"
no_leftovers out

begin dangling-link
ln -s new.asm VOZMML-0.asm
"$prog" song.mml -q
expect_status $? 0
[ -L VOZMML-0.asm ] && cmp -s new.asm "$top/good.asm" || fail "the link's file was not created"

begin link-loop
ln -s b.asm a.asm
ln -s a.asm b.asm
"$prog" song.mml -q -o a.asm 2>err.txt >/dev/null
expect_status $? 5
grep -q "a.asm: Too many levels of symbolic links" err.txt || fail "no reason: $(cat err.txt)"

begin modes
echo old >VOZMML-0.asm
chmod 640 VOZMML-0.asm
(umask 077; "$prog" song.mml -q; "$prog" song.mml -q -o new.asm)
[ "$(stat -c %a VOZMML-0.asm)" = 640 ] || fail "mode $(stat -c %a VOZMML-0.asm), expected 640"
[ "$(stat -c %a new.asm)" = 600 ] || fail "new file mode $(stat -c %a new.asm), expected 600"
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  chown nobody VOZMML-0.asm
  "$prog" song.mml -q
  [ "$(stat -c %U VOZMML-0.asm)" = nobody ] || fail "owner $(stat -c %U VOZMML-0.asm)"
fi

begin hard-link
echo old >VOZMML-0.asm
ln VOZMML-0.asm keep.asm
"$prog" song.mml -q
holds keep.asm old
cmp -s VOZMML-0.asm "$top/good.asm" || fail "the file was not replaced"

begin device
ln -s /dev/null VOZMML-0.asm
"$prog" song.mml -q -s
expect_status $? 0
[ -L VOZMML-0.asm ] && [ "$(readlink VOZMML-0.asm)" = /dev/null ] || fail "the link was replaced"
no_leftovers

if [ "$(id -u)" != 0 ]; then  # root may write in any folder
  begin read-only-folder
  mkdir ro
  echo old >ro/VOZMML-0.asm
  chmod 555 ro
  "$prog" song.mml -q -d ro
  expect_status $? 0
  cmp -s ro/VOZMML-0.asm "$top/good.asm" || fail "the file was not rewritten in place"
  chmod 755 ro
fi

# A run that reads two tracks from a FIFO, held open by this shell, and waits for more; this
# waits until the run has made N temporaries. Starts "$prog" with the rest of the arguments;
# sets pid.
start_blocked() {
  local n=$1
  shift
  rm -f in.fifo
  mkfifo in.fifo
  "$prog" in.fifo -q "$@" >out.txt 2>err.txt &
  pid=$!
  exec 3>in.fifo
  printf 'c;d;          ' >&3  # blanks behind: the converter reads a few bytes ahead
  for _ in $(seq 100); do
    [ "$(find . -maxdepth 1 -name '.VOZMML-*' | wc -l)" -ge "$n" ] && return
    sleep 0.05
  done
  fail "no temporary appeared"
}

for sig in TERM HUP; do
  begin signal-$sig
  for t in 0 1; do echo "old $t" >VOZMML-$t.asm; done
  start_blocked 2 -s
  kill -$sig $pid
  { wait $pid; } 2>/dev/null
  status=$?
  exec 3>&-
  expect_status $status $((128 + $(kill -l $sig)))
  holds VOZMML-0.asm "old 0"
  holds VOZMML-1.asm "old 1"
  no_leftovers
done

# A background job of a shell without job control starts with SIGINT ignored: it stays so.
begin signal-ignored
echo old >VOZMML-0.asm
start_blocked 1
kill -INT $pid
sleep 0.2
exec 3>&-
wait $pid
expect_status $? 0
holds VOZMML-0.asm "$(printf '\n ;track 0 \n .db "C"\n .db -1   ;end of track 0 \n\n\n ;track 1 \n .db "D"\n .db -1   ;end of track 1 ')"
no_leftovers

# A target that turns into a folder during the run: found before anything is replaced.
begin target-checked-first
for t in 0 1; do echo "old $t" >VOZMML-$t.asm; done
start_blocked 2 -s
rm VOZMML-1.asm
mkdir VOZMML-1.asm
exec 3>&-
wait $pid
expect_status $? 5
holds VOZMML-0.asm "old 0"
grep -q "Can't put file 'VOZMML-1.asm' in place." out.txt || fail "message: $(cat out.txt)"
no_leftovers

exit $failed
