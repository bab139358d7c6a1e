#!/usr/bin/env bash
# The Windows program's host on Windows' own terms, run under the emulator (Wine): outputs put in
# place only by a run that succeeded, a target that another program holds without sharing it,
# a read-only target, a folder as the output, names outside ASCII (on a console too), the input
# found as an output by its identity, devices, Ctrl-C, a folder that lets no temporary be made,
# links, long names and paths, the standard streams, and the program's name in its messages and
# "/?". The system's words for an error are those that FormatMessageW gives (win_tool).
# Usage: host_check.sh PROGRAM WIN_TOOL EMULATOR
set -u
emulator=$3
top=$(mktemp -d)
immutable=
trap '[ -n "$immutable" ] && chattr -i "$immutable"; rm -rf "$top"' EXIT
cp "$1" "$top/mml2voz.exe"
cp "$2" "$top/win_tool.exe"
tool() { "$emulator" "$top/win_tool.exe" "$@"; }
reason() { tool reason "$1" | tr -d '\n'; }
failed=0
fail() {
  echo "FAIL $case: $*"
  failed=1
}

# Runs the program by its whole path; its standard output and error in out.txt and err.txt, its
# exit code in $status.
run() {
  "$emulator" "$top/mml2voz.exe" "$@" >out.txt 2>err.txt
  status=$?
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
tool hold VOZMML-0.asm release >held.txt 2>&1 &
holder=$!
for _ in $(seq 200); do grep -q held held.txt && break; sleep 0.05; done
run song.mml -q
expect_status 5
says out "mml2voz: Can't open file for writing."
says err "mml2voz: VOZMML-0.asm: $(reason 32)"
touch release
wait $holder
holds VOZMML-0.asm old
rm -f release held.txt
mkfifo in.fifo
"$emulator" "$top/mml2voz.exe" - -q <in.fifo >out.txt 2>err.txt &
pid=$!
exec 3>in.fifo
printf 'c d;' >&3
for _ in $(seq 200); do [ -n "$(find . -name '.VOZMML-0.asm.*')" ] && break; sleep 0.05; done
tool hold VOZMML-0.asm release >held.txt 2>&1 3>&- &  # the FIFO stays the run's alone
holder=$!
for _ in $(seq 200); do grep -q held held.txt && break; sleep 0.05; done
exec 3>&-
wait $pid
status=$?
touch release
wait $holder
expect_status 5
says out "mml2voz: Can't put file 'VOZMML-0.asm' in place."
holds VOZMML-0.asm old
rm in.fifo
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
