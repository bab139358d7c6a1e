#!/usr/bin/env bash
# The Windows program's host on Windows' own terms, run under the emulator (Wine): outputs put in
# place only by a run that succeeded, a target that another program holds without sharing it,
# a read-only target, a folder as the output, names outside ASCII (on a console too), the input
# found as an output by its identity (standard output too), devices, Ctrl-C, a folder that lets no
# temporary be made, a full disk or temporary folder under the copy, links, long names and
# paths, the standard streams (a Windows pipe, no standard input at all), a target removed or
# made while the run writes, other programs that hold the files while sharing them, no sync
# unless asked for, and the program's name in its messages and "/?". The
# system's words for an error are those that FormatMessageW gives (win_tool).
# Usage: host_check.sh PROGRAM WIN_TOOL EMULATOR
set -u
emulator=$3
top=$(mktemp -d)
immutable=
mounted=
trap '[ -n "$immutable" ] && chattr -i "$immutable"; [ -n "$mounted" ] && umount "$mounted"; rm -rf "$top"' EXIT
cp "$1" "$top/mml2voz.exe"
cp "$2" "$top/win_tool.exe"
# The program's path on drive Z:, the root folder, for win_tool to start it.
winname="Z:${top//\//\\}\\mml2voz.exe"
tool() { "$emulator" "$top/win_tool.exe" "$@"; }
reason() { tool reason "$1" | tr -d '\n'; }
failed=0
fail() {
  echo "FAIL $case: $*"
  failed=1
}

# Runs the program by its whole path; its standard output and error in out.txt and err.txt, its
# exit code in $status. The program never ends with 1 without a word (that is a usage error, which
# prints the usage): where it does, the emulator failed to start it, and it runs once more.
run() {
  "$emulator" "$top/mml2voz.exe" "$@" >out.txt 2>err.txt
  status=$?
  if [ $status = 1 ] && [ ! -s out.txt ] && [ ! -s err.txt ]; then
    echo "note: $case ran again: its first run ended with 1 and printed nothing"
    "$emulator" "$top/mml2voz.exe" "$@" >out.txt 2>err.txt
    status=$?
  fi
}
# A fresh folder for each case, with a song in CR LF lines and what a good run makes of it.
begin() {
  case=$1
  work="$top/$case"
  mkdir -p "$work"
  cd "$work" || exit 1
  printf 'c d e;\r\nf g;\r\n' >song.mml
  run song.mml -q -o "$top/good.asm"
  [ $status = 0 ] || { echo "FAIL $case: the song does not convert: $(cat err.txt)"; exit 1; }
  run song.mml -q -s -o "$top/good.asm"
}
# Runs the program through win_tool (`pipe` or `no-input`, and its arguments), as run does.
run_through() {
  local how=$1
  shift
  tool "$how" "$winname" "$@" >out.txt 2>err.txt
  status=$?
}
# The temporary of a run's first output: beside its target, or for a copy in the user's
# temporary folder.
first_temporary() {
  find . "$WINEPREFIX/drive_c/users" \( -name '.VOZMML-0.asm.*' -o -name 'mml2voz-*-0.tmp' \) \
    2>/dev/null | head -n 1
}
# Runs the program (the arguments behind the first) as run does, with TMP set to the first by a
# command prompt; arguments with no space alone.
run_with_temp() {
  "$emulator" cmd /c "set TMP=$1&& $winname ${*:2}" >out.txt 2>err.txt
  status=$?
}
# Starts the program (its arguments) on standard input from a FIFO, hands it a track and waits
# until its temporary is there; resume ends the input and waits for the run, as run does.
pause_run() {
  rm -f in.fifo && mkfifo in.fifo
  "$emulator" "$top/mml2voz.exe" - -q "$@" <in.fifo >out.txt 2>err.txt &
  paused=$!
  exec 3>in.fifo
  printf 'c d e;\r\nf g;\r\n' >&3
  for _ in $(seq 200); do [ -n "$(first_temporary)" ] && break; sleep 0.05; done
  [ -n "$(first_temporary)" ] || fail "no temporary appeared"
}
resume() {
  exec 3>&-
  wait $paused
  status=$?
  rm -f in.fifo
}
# Holds the file as another program does, sharing it wholly (win_tool share, ACCESS as there),
# until let_go.
share() {
  rm -f release held.txt
  tool share "$1" release "$2" >held.txt 2>&1 3>&- &
  holder=$!
  for _ in $(seq 200); do grep -q held held.txt && break; sleep 0.05; done
  grep -q held held.txt || fail "$1 could not be opened sharing everything: $(cat held.txt)"
}
# Holds the file without sharing it, or sharing what the letters say (win_tool hold), until
# let_go.
hold() {
  rm -f release held.txt
  tool hold "$1" release ${2:-} >held.txt 2>&1 3>&- &
  holder=$!
  for _ in $(seq 200); do grep -q held held.txt && break; sleep 0.05; done
  grep -q held held.txt || fail "$1 could not be held: $(cat held.txt)"
}
let_go() {
  touch release
  wait $holder
  rm -f release held.txt
}
expect_status() { [ "$status" = "$1" ] || fail "exit code $status, expected $1 ($(cat err.txt))"; }
# The file holds the text.
holds() { [ "$(cat "$1")" = "$2" ] || fail "$1 does not hold '$2'"; }
same_as() { cmp -s "$1" "$2" || fail "$1 is not $2"; }
# Standard output or error ($1: out or err) is exactly the text.
says() { [ "$(cat "$1.txt")" = "$2" ] || fail "standard $1: '$(cat "$1.txt")', expected '$2'"; }
# No temporary is left beside the targets or in the user's temporary folder.
no_leftovers() {
  local left
  left=$(find . "$WINEPREFIX/drive_c/users" \( -name '.*.??????' -o -name 'mml2voz-*.tmp' \) \
    2>/dev/null | head -n 3)
  [ -z "$left" ] || fail "temporaries left: $left"
}

begin replaces-keeping-attributes
echo old >VOZMML-0.asm
tool set VOZMML-0.asm 22  # hidden, archive
run song.mml -q
expect_status 0
same_as VOZMML-0.asm "$top/good.asm"
[ $((0x$(tool attributes VOZMML-0.asm) & 2)) = 2 ] || fail "the file is no longer hidden"
# With --sync each file is sent to the disk before it is put in place: the same files.
rm VOZMML-0.asm
run song.mml -q --sync
expect_status 0
same_as VOZMML-0.asm "$top/good.asm"
run song.mml -q -s --sync
expect_status 0
same_as VOZMML-1.asm "$top/good-1.asm"
no_leftovers

begin binary-output
run song.mml -q -o -
expect_status 0
same_as out.txt "$top/good.asm"  # a line feed stays a line feed on standard output too

# An output that is standard output's own file by another name counts as -o -: the data goes
# there alone, the banner to standard error.
begin standard-output-by-name
"$emulator" "$top/mml2voz.exe" song.mml -o same.asm >same.asm 2>err.txt
status=$?
expect_status 0
same_as same.asm "$top/good.asm"
grep -q "MML to VOZ" err.txt || fail "the banner did not go to standard error"
no_leftovers

begin failed-run-keeps-old-files
echo old >VOZMML-0.asm
printf 'c x;\r\n' >warned.mml
run warned.mml -q -W
expect_status 3
holds VOZMML-0.asm old
for t in 0 1 2; do echo "old $t" >VOZMML-$t.asm; done
rm VOZMML-2.asm
mkdir VOZMML-2.asm
printf 'c;d;e;f;\r\n' >tracks.mml
run tracks.mml -q -s
expect_status 5
holds VOZMML-0.asm "old 0"
holds VOZMML-1.asm "old 1"
no_leftovers

begin input-errors
echo old >VOZMML-0.asm
mkdir folder
run folder -q
expect_status 2
says out "mml2voz: Can't read binary image 'folder'"
says err "mml2voz: folder: $(reason 5)"
run nosuch.mml -q
expect_status 2
says out "mml2voz: Can't open binary image 'nosuch.mml'"
says err "mml2voz: nosuch.mml: $(reason 2)"
holds VOZMML-0.asm old
no_leftovers

begin folder-as-output
mkdir out.asm
run song.mml -q -o out.asm
expect_status 5
says out "mml2voz: Can't open file for writing."
says err "mml2voz: out.asm: $(reason 5)"
# A missing folder is named, which the system's reason (ERROR_PATH_NOT_FOUND) does not.
run song.mml -q -o nosuch/out.asm
expect_status 5
says err "mml2voz: nosuch/out.asm: the folder 'nosuch' does not exist; mml2voz makes no folders"
run song.mml -q -o 'nosuch\deeper\out.asm'
expect_status 5
says err "mml2voz: nosuch\\deeper\\out.asm: the folder 'nosuch\\deeper' does not exist; mml2voz makes no folders"
no_leftovers

begin read-only-target
echo old >VOZMML-0.asm
tool set VOZMML-0.asm 1
run song.mml -q
expect_status 5
says out "mml2voz: Can't open file for writing."
says err "mml2voz: VOZMML-0.asm: $(reason 5)"
holds VOZMML-0.asm old
no_leftovers

# Held by another program without sharing: at the start, and from the middle of the run on.
begin held-without-sharing
echo old >VOZMML-0.asm
# Not shared at all, and shared for reading and writing but not for deleting (as some editors
# hold a file): it cannot be replaced, and that is found at the start.
for sharing in "" rw; do
  hold VOZMML-0.asm $sharing
  run song.mml -q
  expect_status 5
  says out "mml2voz: Can't open file for writing."
  says err "mml2voz: VOZMML-0.asm: $(reason 32)"
  let_go
  holds VOZMML-0.asm old
done
mkfifo in.fifo
"$emulator" "$top/mml2voz.exe" - -q <in.fifo >out.txt 2>err.txt &
pid=$!
exec 3>in.fifo
printf 'c d;' >&3
for _ in $(seq 200); do [ -n "$(find . -name '.VOZMML-0.asm.*')" ] && break; sleep 0.05; done
hold VOZMML-0.asm  # the FIFO stays the run's alone: the holder closes it
exec 3>&-
wait $pid
status=$?
let_go
expect_status 5
says out "mml2voz: Can't put file 'VOZMML-0.asm' in place."
holds VOZMML-0.asm old
rm in.fifo
no_leftovers

# A target removed while the run writes is made anew (ReplaceFileW finds nothing to replace);
# one made by another program while the run writes is replaced.
begin target-changes-during-run
echo old >VOZMML-0.asm
pause_run
rm VOZMML-0.asm
resume
expect_status 0
same_as VOZMML-0.asm "$top/good.asm"
rm VOZMML-0.asm
pause_run
echo other >VOZMML-0.asm
resume
expect_status 0
same_as VOZMML-0.asm "$top/good.asm"
no_leftovers

# A program that opens the temporary for deleting, sharing everything (a scanner, an indexer):
# a new target is put in place; an old one is replaced or, where the system refuses to replace
# it from a file held so, stays as it was; one in a folder that lets no temporary be made is
# copied into from its temporary in the user's temporary folder. Nothing is left once the
# program lets go.
begin temporary-held-by-another
pause_run
share "$(first_temporary)" d
resume
let_go
expect_status 0
same_as VOZMML-0.asm "$top/good.asm"
no_leftovers
echo old >VOZMML-0.asm
pause_run
share "$(first_temporary)" d
resume
let_go
if [ "$status" = 0 ]; then
  same_as VOZMML-0.asm "$top/good.asm"
else
  expect_status 5
  holds VOZMML-0.asm old
fi
no_leftovers
mkdir locked
echo old >locked/VOZMML-0.asm
if chattr +i locked 2>/dev/null; then
  immutable=$work/locked
  pause_run -d locked
  share "$(first_temporary)" d
  resume
  let_go
  expect_status 0
  same_as locked/VOZMML-0.asm "$top/good.asm"
  chattr -i locked
  immutable=
  no_leftovers
else
  echo "chattr +i is refused here: a copy from a held temporary is not checked"
fi

# Another program that holds the input (reading and writing), a target that is replaced
# (reading, writing and deleting) or one that is copied into (reading), sharing everything,
# stops nothing.
begin held-sharing-everything
share song.mml rwd
run song.mml -q
let_go
expect_status 0
same_as VOZMML-0.asm "$top/good.asm"
echo old >VOZMML-0.asm
share VOZMML-0.asm rwd
run song.mml -q
let_go
expect_status 0
same_as VOZMML-0.asm "$top/good.asm"
mkdir locked
echo old >locked/VOZMML-0.asm
if chattr +i locked 2>/dev/null; then
  immutable=$work/locked
  share locked/VOZMML-0.asm r
  run song.mml -q -d locked
  let_go
  expect_status 0
  same_as locked/VOZMML-0.asm "$top/good.asm"
  chattr -i locked
  immutable=
else
  echo "chattr +i is refused here: a copy into a held file is not checked"
fi
no_leftovers

# The standard output that is the input, appended to (-o - >>song.mml), from a file and from
# standard input: refused before anything is written.
begin input-is-standard-output
cp song.mml before.mml
"$emulator" "$top/mml2voz.exe" song.mml -q -o - >>song.mml 2>err.txt
status=$?
expect_status 5
says err "mml2voz: Can't overwrite the input file 'standard output'.
mml2voz: standard output: is the input file, left as it is"
same_as song.mml before.mml
"$emulator" "$top/mml2voz.exe" - -q -o - <song.mml >>song.mml 2>err.txt
status=$?
expect_status 5
same_as song.mml before.mml
no_leftovers

# Standard input from a Windows pipe whose writer closes it (ERROR_BROKEN_PIPE): the end of the
# song. No standard input handle at all: "-" cannot be opened, and a file is read as ever.
begin standard-input
tool pipe "$winname" - -q -o piped.asm <song.mml
status=$?
expect_status 0
same_as piped.asm "$top/good.asm"
run_through no-input - -q
expect_status 2
says out "mml2voz: Can't open binary image '-'"
says err "mml2voz: -: $(reason 6)"
printf 'c x;\r\n' >warned.mml
run_through no-input warned.mml -q -w
expect_status 0
says err "warned.mml:1:3: warning: skipped letter 'x': not a command [letter]
warned.mml: 1 warning"
holds VOZMML-0.asm "$("$emulator" "$top/mml2voz.exe" warned.mml -q -o - 2>/dev/null)"
no_leftovers

begin names-outside-ascii
cp song.mml ソング.mml
mkdir -p é/v1.2
run ソング.mml -q -o é/曲.asm
expect_status 0
same_as é/曲.asm "$top/good.asm"
run ソング.mml -q -s -o 'é\v1.2\曲'
expect_status 0
same_as é/v1.2/曲-0 "$top/good-0.asm"
same_as é/v1.2/曲-1 "$top/good-1.asm"
run ソング2.mml -q
says out "mml2voz: Can't open binary image 'ソング2.mml'"
says err "mml2voz: ソング2.mml: $(reason 2)"
no_leftovers

# On a console, written as characters: the name comes out as it was given (under Wine, through
# a terminal that `script` makes).
begin console
if command -v script >/dev/null; then
  script -qec "$emulator $top/mml2voz.exe ソング2.mml -q" /dev/null </dev/null >console.txt 2>&1
  grep -q "Can't open binary image 'ソング2.mml'" console.txt ||
    fail "the console shows: $(cat -v console.txt | head -n 2)"
else
  echo "script is missing: the console is not checked"
fi

# Every way of naming the input as an output is found by the file's identity.
begin input-is-output
ln song.mml link.asm
full="Z:${work//\//\\}\\song.mml"
for spelling in song.mml SONG.MML '.\song.mml' "$full" link.asm; do
  run song.mml -q -o "$spelling"
  expect_status 5
  says out "mml2voz: Can't overwrite the input file '$spelling'."
done
run song.mml -q -d . -o song.mml
says out "mml2voz: Can't overwrite the input file '.\\song.mml'."
run - -q -o song.mml <song.mml
says out "mml2voz: Can't overwrite the input file 'song.mml'."
cmp -s song.mml link.asm && [ "$(od -c song.mml | head -c 30)" = "$(printf 'c d e;\r\nf g;\r\n' | od -c | head -c 30)" ] ||
  fail "the input was changed"
no_leftovers

begin device
run song.mml -q -o NUL
expect_status 0
[ -z "$(ls | grep -i '^nul')" ] || fail "a file named NUL was made"
no_leftovers

# Split mode names its files after -o's: a device names none, a usage error. The file that
# standard error writes to is written where it is, as standard output's is.
begin streams-as-outputs
run song.mml -q -s -o NUL
expect_status 1
[ "$(head -n 1 err.txt)" = "mml2voz: -o NUL writes one file to a device: it cannot take -s" ] ||
  fail "-s -o NUL: $(cat err.txt)"
[ -z "$(ls | grep -i '^nul')" ] || fail "a file named NUL... was made"
echo old >err.asm
printf 'c x d;\r\n' >warned.mml
"$emulator" "$top/mml2voz.exe" warned.mml -q -w -o err.asm 2>>err.asm
status=$?
expect_status 0
[ "$(head -n 1 err.asm)" = old ] || fail "err.asm lost what it held"
grep -q '^ .db "CD"' err.asm || fail "err.asm lacks the output: $(cat err.asm)"
grep -q "skipped letter 'x'" err.asm || fail "err.asm lacks the warning"
no_leftovers

# Ctrl-C (Wine hands SIGINT to the console's handler) in the middle of a run: every target as it
# was, no temporary left, and the exit code of a console program stopped by Ctrl-C.
begin ctrl-c
for t in 0 1; do echo "old $t" >VOZMML-$t.asm; done
mkfifo in.fifo
"$emulator" "$top/mml2voz.exe" - -q -s <in.fifo >out.txt 2>err.txt &
pid=$!
exec 3>in.fifo
printf 'c;d;          ' >&3
for _ in $(seq 200); do [ "$(find . -name '.VOZMML-*' | wc -l)" -ge 2 ] && break; sleep 0.05; done
[ "$(find . -name '.VOZMML-*' | wc -l)" -ge 2 ] || fail "no temporaries appeared"
kill -INT $pid
wait $pid
status=$?
exec 3>&-
expect_status $((0xC000013A & 0xFF))
holds VOZMML-0.asm "old 0"
holds VOZMML-1.asm "old 1"
rm in.fifo
no_leftovers

# A folder where no file can be made (immutable, which binds root too): an existing target is
# overwritten from a temporary in the user's temporary folder, a new one cannot be made.
begin no-temporary-beside
mkdir locked
echo old >locked/VOZMML-0.asm
if chattr +i locked 2>/dev/null; then
  immutable=$work/locked
  run song.mml -q -d locked
  expect_status 0
  same_as locked/VOZMML-0.asm "$top/good.asm"
  run song.mml -q -d locked -o new.asm
  expect_status 5
  says err "mml2voz: locked\\new.asm: $(reason 5)"
  chattr -i locked
  immutable=
  no_leftovers
else
  echo "chattr +i is refused here: the copy into a locked folder is not checked"
fi

# The copy into a file of such a folder makes sure of its room before the file is touched: the
# file systems under Wine reserve none, so it is counted among the volume's free bytes. On a
# small file system (root): a song too big for it fails the run and leaves the file as it was,
# one that fits is copied.
begin copy-room-looked-for
if mkdir small && mount -t tmpfs -o size=256k tmpfs small 2>/dev/null; then
  mounted=$work/small
  mkdir small/locked
  echo old >small/locked/VOZMML-0.asm
  if chattr +i small/locked 2>/dev/null; then
    immutable=$work/small/locked
    yes 'c d e f g a b' | head -n 24000 >big.mml  # some 360 KB of output
    run big.mml -q -d small/locked
    expect_status 5
    holds small/locked/VOZMML-0.asm old
    says out "mml2voz: Can't put file 'small/locked\\VOZMML-0.asm' in place."
    says err "mml2voz: small/locked\\VOZMML-0.asm: $(reason 112)"
    run song.mml -q -d small/locked
    expect_status 0
    same_as small/locked/VOZMML-0.asm "$top/good.asm"
    chattr -i small/locked
    immutable=
  else
    echo "chattr +i is refused here: the copy onto a nearly full disk is not checked"
  fi
  umount small
  mounted=
  no_leftovers
else
  echo "no file system can be mounted here: the copy onto a nearly full disk is not checked"
fi

# A copy into a file on a disk too full for the new content (a small tmpfs, where Wine cannot
# reserve room): refused before the file is touched, with the disk's reason; with room, made.
begin copy-on-a-full-disk
awk 'BEGIN { for (i = 0; i < 4000; i++) printf "c d e f g a b "; print ";" }' >big.mml
run big.mml -q -o "$top/big.asm"
mkdir small
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=256k tmpfs small 2>/dev/null; then
  mounted=$work/small
  mkdir small/locked
  echo old >small/locked/VOZMML-0.asm
  dd if=/dev/zero of=small/filler bs=1k count=230 2>/dev/null
  if chattr +i small/locked 2>/dev/null; then
    immutable=$work/small/locked
    run big.mml -q -d small/locked
    expect_status 5
    holds small/locked/VOZMML-0.asm old
    says err "mml2voz: small/locked\\VOZMML-0.asm: $(reason 112)"
    rm small/filler
    run big.mml -q -d small/locked
    expect_status 0
    same_as small/locked/VOZMML-0.asm "$top/big.asm"
    chattr -i small/locked
    immutable=
  else
    echo "chattr +i is refused on tmpfs here: the copy on a full disk is not checked"
  fi
  umount small
  mounted=
  no_leftovers
else
  echo "no tmpfs can be mounted here: the copy on a full disk is not checked"
fi

# A copy's temporary in a temporary folder (TMP, handed over by a command prompt: Wine takes the
# variables of its own settings over those it is started with) that is missing or full: the run
# fails with the folder named, not the target, which stays as it was; with room, the copy is
# made.
begin temporary-folder
mkdir small locked
echo old >locked/VOZMML-0.asm
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=64k tmpfs small 2>/dev/null; then
  mounted=$work/small
  dd if=/dev/zero of=small/filler bs=1k count=64 2>/dev/null
  if chattr +i locked 2>/dev/null; then
    immutable=$work/locked
    temp="Z:${work//\//\\}\\nosuch"
    run_with_temp "$temp" song.mml -q -d locked
    expect_status 5
    says out "mml2voz: Can't open file for writing."
    says err "mml2voz: locked\\VOZMML-0.asm: the temporary folder '$temp\\' (TMP): $(reason 3)"
    temp="Z:${work//\//\\}\\small"
    run_with_temp "$temp" song.mml -q -d locked
    expect_status 5
    says out "mml2voz: Can't write file 'locked\\VOZMML-0.asm'."
    says err "mml2voz: locked\\VOZMML-0.asm: the temporary folder '$temp\\' (TMP): $(reason 112)"
    holds locked/VOZMML-0.asm old
    rm small/filler
    run_with_temp "$temp" song.mml -q -d locked
    expect_status 0
    same_as locked/VOZMML-0.asm "$top/good.asm"
    chattr -i locked
    immutable=
  else
    echo "chattr +i is refused here: a full temporary folder is not checked"
  fi
  umount small
  mounted=
  no_leftovers
else
  echo "no tmpfs can be mounted here: a full temporary folder is not checked"
fi

# A link is found through the system: it stays a link, and the file it leads to is replaced,
# its temporary made beside it.
begin link
mkdir real
echo old >real/song.asm
ln -s real/song.asm link.asm
run song.mml -q -o link.asm
expect_status 0
[ -L link.asm ] || fail "the link was replaced by a file"
same_as real/song.asm "$top/good.asm"
no_leftovers

# A name too long to take the temporary's dot and tag: the temporary's name is cut short.
begin long-name
long=$(printf '%0250d.asm' 0)
run song.mml -q -o "$long"
expect_status 0
same_as "$long" "$top/good.asm"
echo old >"$long"
run song.mml -q -o "$long"
expect_status 0
same_as "$long" "$top/good.asm"
no_leftovers

# Past MAX_PATH, where only the long form of a name reaches a file.
begin long-path
deep=$(printf 'folder-of-a-long-name-%02d/' $(seq 1 12))
mkdir -p "$deep"
run song.mml -q -o "${deep}song.asm"
expect_status 0
same_as "${deep}song.asm" "$top/good.asm"
run song.mml -q -s -d "$deep"
expect_status 0
same_as "${deep}VOZMML-1.asm" "$top/good-1.asm"
echo old >"${deep}VOZMML-0.asm"
run song.mml -q -d "$deep"
same_as "${deep}VOZMML-0.asm" "$top/good.asm"
cd "$work" && no_leftovers

# Full paths of 246 to 261 units, around the 248 that folders take in the plain form and the
# 260 of MAX_PATH, new and replaced; folders of 247 and 248; a name of 248 units, too long for
# the temporary's dot and tag.
begin path-lengths
here="Z:${work//\//\\}\\"
for full in 246 247 248 249 259 260 261; do
  name=$(printf '%0*d.asm' $((full - ${#here} - 4)) 0)
  run song.mml -q -o "$name"
  expect_status 0
  same_as "$name" "$top/good.asm"
  echo old >"$name"
  run song.mml -q -o "$name"
  expect_status 0
  same_as "$name" "$top/good.asm"
  rm "$name"
done
for full in 247 248; do
  folder=$(printf 'd%0*d' $((full - ${#here} - 1)) 0)
  mkdir "$folder"
  run song.mml -q -s -d "$folder"
  expect_status 0
  same_as "$folder/VOZMML-1.asm" "$top/good-1.asm"
done
name=$(printf '%0244d.asm' 0)
run song.mml -q -o "$name"
expect_status 0
same_as "$name" "$top/good.asm"
echo old >"$name"
run song.mml -q -o "$name"
same_as "$name" "$top/good.asm"
no_leftovers

# The program named by its file name alone, however it is started, and "/?" first as --help.
begin program-name
run /?
expect_status 0
cp out.txt asked.txt
run --help
cmp -s out.txt asked.txt || fail "/? does not print what --help prints"
grep -q '^Usage: mml2voz FILE' asked.txt || fail "/? shows: $(head -n 1 asked.txt)"
cp "$top/mml2voz.exe" "$work/Tune Tool.EXE"
"$emulator" "$work/Tune Tool.EXE" >out.txt 2>err.txt
status=$?
expect_status 1
for line in "Tune Tool: no input file named" "Try 'Tune Tool --help' for more information."; do
  grep -qxF "$line" err.txt || fail "standard error lacks '$line': $(cat err.txt)"
done
# Found on the PATH by a command prompt, by its name alone.
mkdir bin
cp "$top/mml2voz.exe" bin/Tunes.exe
WINEPATH="Z:${work//\//\\}\\bin" "$emulator" cmd /c tunes song.mml -q -x >out.txt 2>err.txt
grep -qxF "tunes: warning: ignored argument '-x'" err.txt ||
  fail "found on the PATH, the program is not named 'tunes': $(cat err.txt)"

# Nothing is sent to the disk unless --sync asks for it (no FlushFileBuffers, no rename written
# through), however an output is placed: a new file, a replaced one, the files of -s, a copy
# into a target whose folder takes no temporary. Seen in the emulator's trace of the calls.
begin syncs-only-when-asked
traced() {
  WINEDEBUG=+relay "$emulator" "$top/mml2voz.exe" "$@" >out.txt 2>relay.log
  status=$?
  grep -a -o 'Call KERNEL32\.\(FlushFileBuffers\|MoveFileExW\)([^)]*)' relay.log >calls.txt
  rm -f relay.log
}
mkdir locked
echo old >locked/VOZMML-0.asm
copies=
chattr +i locked 2>/dev/null && immutable=$work/locked && copies=yes
[ -n "$copies" ] || echo "chattr +i is refused here: the copy's syncs are not checked"
for sync in "" --sync; do
  rm -f new.asm VOZMML-*.asm
  for args in "-o new.asm" "-o new.asm" "-s" ${copies:+"-d locked"}; do
    # shellcheck disable=SC2086  # the options are words
    traced song.mml -q $args $sync
    expect_status 0
    flushes=$(grep -c FlushFileBuffers calls.txt)
    through=$(grep -c 'MoveFileExW(.*,0000000[89a-f])' calls.txt)
    if [ -z "$sync" ]; then
      [ "$flushes" = 0 ] && [ "$through" = 0 ] ||
        fail "$args: $flushes flushes and $through renames written through without --sync"
    else
      [ "$flushes" -gt 0 ] || fail "$args --sync: nothing flushed"
    fi
  done
done
[ -n "$copies" ] && chattr -i locked && immutable=

# Standard output full or gone: the files are written all the same, and the code says so.
begin streams
"$emulator" "$top/mml2voz.exe" song.mml -o out.asm >/dev/full 2>err.txt
status=$?
expect_status 4
says err "mml2voz: standard output: $(reason 112)"
same_as out.asm "$top/good.asm"
rm out.asm
status=$( ( (sleep 0.3; "$emulator" "$top/mml2voz.exe" song.mml -o out.asm 2>/dev/null; echo $? >status.txt) | true); cat status.txt)
expect_status 4
same_as out.asm "$top/good.asm"

[ $failed = 0 ] && echo "windows host: every case passed"
exit $failed
