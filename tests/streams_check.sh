#!/usr/bin/env bash
# Standard streams that are closed, full or gone: the conversion writes its files as usual and
# the exit code tells what could not be said. Usage: streams_check.sh PROGRAM
set -u
prog=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'c x d;\n' >song.mml  # one warning: the 'x'
"$prog" song.mml -o clean.asm >/dev/null 2>&1 || exit 1

failed=0
# expect NAME WANTED_STATUS GOT_STATUS [FILE]: the status, and FILE the same as the clean run's.
expect() {
  local what=$1 want=$2 got=$3 file=${4:-}
  if [ "$got" != "$want" ]; then
    echo "FAIL $what: exit code $got, expected $want"
    failed=1
  elif [ -n "$file" ] && ! cmp -s "$file" clean.asm; then
    echo "FAIL $what: $file differs from the output of a clean run"
    failed=1
  fi
  rm -f out.asm
}

# Closed at start: opened on /dev/null, so the warnings cannot land in the output file.
"$prog" song.mml -w -o out.asm >&- 2>&-
expect "closed standard output and error" 0 $? out.asm
"$prog" - -o out.asm <&- >/dev/null 2>&1
expect "closed standard input as the input" 2 $?

# A full disk behind standard output or error.
"$prog" song.mml -o out.asm >/dev/full 2>err.txt
expect "standard output full" 4 $? out.asm
grep -qx "$prog: standard output: No space left on device" err.txt ||
  { echo "FAIL standard output full: no reason on standard error"; failed=1; }
"$prog" song.mml -w -o out.asm 2>/dev/full >/dev/null
expect "standard error full" 4 $? out.asm
"$prog" song.mml -q -o out.asm 2>/dev/full >/dev/full
expect "nothing to say, nothing failed" 0 $? out.asm
# The line about an argument that is not used is a message like any other.
"$prog" song.mml -q -x -o out.asm 2>/dev/full
expect "standard error full, an argument not used" 4 $? out.asm
# Under -W the argument fails the run as a warning would: the line that cannot be written
# stands over that.
printf 'c d;\n' >clean.mml
"$prog" clean.mml -q -W -x -o out.asm 2>/dev/full
expect "standard error full, -W and an argument not used" 4 $?
"$prog" --help -x 2>/dev/full >/dev/null
expect "standard error full behind --help" 4 $?
"$prog" --help >/dev/full 2>err.txt
expect "--help to a full standard output" 4 $?
grep -qx "$prog: standard output: No space left on device" err.txt ||
  { echo "FAIL --help to a full standard output: no reason on standard error"; failed=1; }
# The conversion's own failure stands over a message that could not be written.
"$prog" nosuch.mml >/dev/full 2>&1
expect "missing input, standard output full" 2 $?
# With -o - the data is the output: a failed write of it fails the conversion.
"$prog" song.mml -o - >/dev/full 2>/dev/null
expect "data to a full standard output" 5 $?

# A reader that has gone: a failed write, not the end of the program.
status=$( ( (sleep 0.3; "$prog" song.mml -o out.asm 2>/dev/null; echo $? >status.txt) | true ); cat status.txt)
expect "reader gone" 4 "$status" out.asm
# Both at once: each failure gives the reason of its own call, not that of the last one.
status=$( ( (sleep 0.3; "$prog" song.mml -o /dev/full 2>err.txt; echo $? >status.txt) | true ); cat status.txt)
expect "reader gone, output full" 5 "$status"
grep -qx "$prog: /dev/full: No space left on device" err.txt ||
  { echo "FAIL reader gone, output full: not the output's own reason: $(cat err.txt)"; failed=1; }
exit $failed
