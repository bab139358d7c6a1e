#!/usr/bin/env bash
# Outputs on a real file system: a run puts its files in place only when it has succeeded, and
# a failed or interrupted one leaves every target as it was and no temporary behind.
# Usage: placement_check.sh PROGRAM GROUP [FAULT_EXEC]
#   GROUP  plain: what any user can check; faults: system calls made to fail by FAULT_EXEC;
#          acl: access control lists and extended attributes (setfacl, getfacl, setfattr,
#          getfattr); privileged: the system's link protections and other users' files (root).
# Exits 77, skipped, where the system does not allow the group.
set -u
prog=$1
group=$2
fault_exec=${3:-none}
top=$(mktemp -d)
restore=()  # commands that put back what the checks changed on the system
cleanup() {
  local c
  for c in "${restore[@]}"; do eval "$c"; done
  chattr -R -i "$top" 2>/dev/null
  rm -rf "$top"
}
trap cleanup EXIT
ulimit -c 0  # the signals that dump core leave none
failed=0
fail() {
  echo "FAIL $case: $*"
  failed=1
}
skip() {
  echo "skipped: $*"
  exit 77
}

# A fresh folder for each case, with a song and the output a good run makes of it (good.asm,
# good-0.asm and good-1.asm), and a song with a warning, which fails under -W.
begin() {
  case=$1
  work="$top/$case"
  mkdir -p "$work"
  cd "$work" || exit 1
  printf 'c d e;\nf g;\n' >song.mml
  printf 'c x d;\n' >warn.mml
  "$prog" song.mml -q -o "$top/good.asm" && "$prog" song.mml -q -s -o "$top/good.asm" || exit 1
}
# No temporary is left in the folder ($1, default .): no name there begins with a dot.
no_leftovers() {
  local left
  left=$(find "${1:-.}" -mindepth 1 -maxdepth 1 -name '.*' | head -n 3)
  [ -z "$left" ] || fail "temporaries left: $left"
}
# The file holds the text.
holds() { [ "$(cat "$1")" = "$2" ] || fail "$1 does not hold '$2'"; }
expect_status() { [ "$1" = "$2" ] || fail "exit code $1, expected $2"; }
same_as() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }

# Another user for the checks that need one, and a copy of the program that it may run; the
# folders of the case must let it in.
other=nobody
other_group=$(id -gn nobody 2>/dev/null)
as_other() { setpriv --reuid="$other" --regid="$other_group" --clear-groups -- "$@"; }
can_be_other() {
  [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id "$other" >/dev/null 2>&1
}
if can_be_other; then
  mkdir "$top/bin" && cp "$prog" "$top/bin/mml2voz" && chmod 755 "$top" "$top/bin"
  other_prog=$top/bin/mml2voz
  if [ "$fault_exec" != none ]; then
    cp "$fault_exec" "$top/bin/fault_exec"
    other_fault_exec=$top/bin/fault_exec
  fi
fi
# Runs the program where it may not write in a folder that it does not own: root may write in
# any, so it runs as the other user. ro_runner runs the program, ro_faulty runs it with the
# system calls named before "--" made to fail.
ro_runner=()
ro_faulty=()
if [ "$(id -u)" != 0 ]; then
  ro_runner=("$prog")
  ro_faulty=("$fault_exec")
elif can_be_other; then
  ro_runner=(as_other "$other_prog")
  ro_faulty=(as_other "${other_fault_exec:-none}")
fi

# A run that reads two tracks from a FIFO, held open by this shell, and waits for more; this
# waits until the run has made N temporaries in the folder WATCHED. Starts "$prog" with the rest
# of the arguments, behind the command in `launch` if any; sets pid.
launch=()
# Puts every signal at its default: a background job of a shell without job control starts with
# SIGINT and SIGQUIT ignored.
defaults=()
env --default-signal true 2>/dev/null && defaults=(env --default-signal)
start_blocked() {
  local n=$1 watched=$2
  shift 2
  rm -f in.fifo
  mkfifo in.fifo
  "${launch[@]}" "$prog" in.fifo -q "$@" >out.txt 2>err.txt &
  pid=$!
  exec 3>in.fifo
  printf 'c;d;          ' >&3  # blanks behind: the converter reads a few bytes ahead
  for _ in $(seq 100); do
    [ "$(find "$watched" -maxdepth 1 -name '.*.asm.*' | wc -l)" -ge "$n" ] && return
    sleep 0.05
  done
  fail "no temporary appeared"
}
# What a run of the FIFO's two tracks writes into one file.
two_tracks="$(printf '\n ;track 0 \n .db "C"\n .db -1   ;end of track 0 \n\n\n ;track 1 \n .db "D"\n .db -1   ;end of track 1 ')"

group_plain() {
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

# A replaced file's new content is readable by no one else while it is written: its temporary is
# 0600 until the last write, and then gets the file's mode. The set-user-ID and set-group-ID bits
# of a file that a user who may not keep them through a write replaces come after the writes.
begin private-while-written
echo old >VOZMML-0.asm
chmod 644 VOZMML-0.asm
start_blocked 1 .
temp=$(find . -maxdepth 1 -name '.VOZMML-0.asm.*' | head -n 1)
[ -n "$temp" ] && [ "$(stat -c %a "$temp")" = 600 ] ||
  fail "the temporary is ${temp:+mode }$(stat -c %a "$temp" 2>/dev/null || echo missing) while written"
exec 3>&-
wait $pid
expect_status $? 0
[ "$(stat -c %a VOZMML-0.asm)" = 644 ] || fail "mode $(stat -c %a VOZMML-0.asm), expected 644"
user_runner=()
if [ "$(id -u)" != 0 ]; then
  user_runner=("$prog")
elif can_be_other; then
  user_runner=(as_other "$other_prog")
  chown "$other" . && chmod 755 "$work"
fi
if [ ${#user_runner[@]} -gt 0 ]; then
  for bits in 4755 2755 6750; do
    "${user_runner[@]}" song.mml -q -o setid.asm && chmod $bits setid.asm &&
      "${user_runner[@]}" song.mml -q -o setid.asm
    expect_status $? 0
    [ "$(stat -c %a setid.asm)" = $bits ] || fail "mode $(stat -c %a setid.asm), expected $bits"
    rm -f setid.asm
  done
else
  echo "not checked: set-user-ID kept (root needs setpriv and the user $other)"
fi
no_leftovers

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

# Split mode reads its folder once for the names of its track files, beside whatever else the
# folder holds: a track file there is looked at as in any folder (its mode kept, a link to it
# followed), the others are made new.
begin split-finds-its-targets
awk 'BEGIN { for (i = 0; i < 12; i++) print "c;" }' >twelve.mml
echo old >VOZMML-A.asm
chmod 640 VOZMML-A.asm
echo old >real.asm
ln -s real.asm VOZMML-B.asm
"$prog" twelve.mml -q -s
expect_status $? 0
[ "$(stat -c %a VOZMML-A.asm)" = 640 ] || fail "mode $(stat -c %a VOZMML-A.asm), expected 640"
grep -q "track A" VOZMML-A.asm || fail "VOZMML-A.asm was not replaced"
[ -L VOZMML-B.asm ] && grep -q "track B" real.asm || fail "the link was replaced"
grep -q "track 9" VOZMML-9.asm || fail "VOZMML-9.asm was not made"
no_leftovers
# A folder too large to read whole at the start: its track files are looked for one by one.
mkdir big
(cd big && seq -f 'other-%04g.txt' 3000 | xargs touch && ln -s ../real.asm VOZMML-1.asm)
"$prog" twelve.mml -q -s -d big
expect_status $? 0
[ -L big/VOZMML-1.asm ] && grep -q "track 1" real.asm || fail "big/VOZMML-1.asm was replaced"
no_leftovers big

# The file that standard error writes to is written where it is, as standard output's is: by
# its own name (2>>err.txt -o err.txt) and as /dev/stderr. Replaced, the run's warnings would go
# to a file that no longer has the name.
begin standard-error-as-output
echo old >err.txt
inode=$(stat -c %i err.txt)
"$prog" warn.mml -q -w -o err.txt 2>>err.txt
expect_status $? 0
[ "$(stat -c %i err.txt)" = "$inode" ] || fail "err.txt was replaced"
[ "$(head -n 1 err.txt)" = old ] || fail "err.txt lost what it held"
grep -q '^ .db "CD"$' err.txt || fail "err.txt lacks the output: $(cat err.txt)"
grep -q "warn.mml:1:3: warning: skipped letter 'x'" err.txt || fail "err.txt lacks the warning"
"$prog" song.mml -q -o /dev/stderr 2>err2.txt
expect_status $? 0
same_as err2.txt "$top/good.asm"
no_leftovers

# Split mode names its files after -o's: a device, a FIFO, a socket or a standard stream names
# none, and is a usage error before anything is written.
begin split-into-a-stream
mkfifo fifo
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' sock 2>/dev/null
for named in "/dev/null:a device" "fifo:a FIFO" "sock:a socket" "/dev/stdout:standard output" \
  "/dev/stderr:standard error"; do
  name=${named%%:*}
  [ -e "$name" ] || continue
  "$prog" song.mml -q -s -o "$name" >out.txt 2>err.txt
  expect_status $? 1
  [ "$(head -n 1 err.txt)" = "$prog: -o $name writes one file to ${named#*:}: it cannot take -s" ] ||
    fail "-o $name: $(cat err.txt)"
  [ -e "$name-0" ] && fail "$name-0 was made" && rm -f "$name-0" "$name-1"
done
"$prog" song.mml -q -s -d /dev -o null >out.txt 2>err.txt
expect_status $? 1
[ -e /dev/null-0 ] && fail "/dev/null-0 was made" && rm -f /dev/null-0 /dev/null-1
no_leftovers

# A folder where no temporary can be made, with a file in it that may be written: the temporary
# goes to the system's temporary folder and is copied into the file at the end of a run that
# succeeded (the file keeps its inode).
if [ ${#ro_runner[@]} -gt 0 ]; then
  begin read-only-folder
  mkdir ro
  echo old >ro/VOZMML-0.asm
  chmod 666 ro/VOZMML-0.asm
  chmod 555 ro
  inode=$(stat -c %i ro/VOZMML-0.asm)
  # A run that fails leaves the file as it was, and so does one that cannot begin the output.
  "${ro_runner[@]}" warn.mml -q -W -d ro 2>/dev/null
  expect_status $? 3
  holds ro/VOZMML-0.asm old
  (export TMPDIR=$work/nosuch && "${ro_runner[@]}" song.mml -q -d ro >out.txt 2>err.txt)
  expect_status $? 5
  holds ro/VOZMML-0.asm old
  # The reason names the folder that failed, and the variable that named it: one missing, and
  # one too full for the output (a small tmpfs, where root may mount one).
  grep -qF ": ro/VOZMML-0.asm: the temporary folder '$work/nosuch' (TMPDIR): No such file or directory" \
    err.txt || fail "no reason: $(cat err.txt)"
  mkdir small
  if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=16k,mode=1777 tmpfs small 2>/dev/null; then
    restore+=("umount '$work/small'")
    awk 'BEGIN { for (i = 0; i < 4000; i++) printf "c d e f g a b "; print ";" }' >big.mml
    (export TMPDIR=$work/small && "${ro_runner[@]}" big.mml -q -d ro >out.txt 2>err.txt)
    expect_status $? 5
    holds ro/VOZMML-0.asm old
    grep -qF ": ro/VOZMML-0.asm: the temporary folder '$work/small' (TMPDIR): No space left on device" \
      err.txt || fail "no reason: $(cat err.txt)"
    umount small
    unset 'restore[-1]'
  fi
  "${ro_runner[@]}" song.mml -q -d ro
  expect_status $? 0
  same_as ro/VOZMML-0.asm "$top/good.asm"
  [ "$(stat -c %i ro/VOZMML-0.asm)" = "$inode" ] || fail "the file was replaced, not written into"
  no_leftovers ro
  chmod 755 ro
else
  echo "not checked: read-only-folder (root needs setpriv and the user $other)"
fi

# Every signal that ends the process and can be caught removes the temporaries (those that
# dump core as well), and the program dies of it. INT and QUIT need a launch at the defaults.
signals="TERM HUP ABRT ALRM USR1 USR2 XCPU VTALRM PROF TRAP SYS IO PWR RTMIN RTMAX"
[ ${#defaults[@]} -gt 0 ] && signals="$signals INT QUIT"
launch=("${defaults[@]}")
for sig in $signals; do
  begin signal-$sig
  for t in 0 1; do echo "old $t" >VOZMML-$t.asm; done
  start_blocked 2 . -s
  kill -$sig $pid
  { wait $pid; } 2>/dev/null
  status=$?
  exec 3>&-
  expect_status $status $((128 + $(kill -l $sig)))
  holds VOZMML-0.asm "old 0"
  holds VOZMML-1.asm "old 1"
  no_leftovers
done
launch=()

# A background job of a shell without job control starts with SIGINT ignored: it stays so.
begin signal-ignored
echo old >VOZMML-0.asm
start_blocked 1 .
kill -INT $pid
sleep 0.2
exec 3>&-
wait $pid
expect_status $? 0
holds VOZMML-0.asm "$two_tracks"
no_leftovers

# A target that turns into a folder during the run: found before anything is replaced.
begin target-checked-first
for t in 0 1; do echo "old $t" >VOZMML-$t.asm; done
start_blocked 2 . -s
rm VOZMML-1.asm
mkdir VOZMML-1.asm
exec 3>&-
wait $pid
expect_status $? 5
holds VOZMML-0.asm "old 0"
grep -q "Can't put file 'VOZMML-1.asm' in place." out.txt || fail "message: $(cat out.txt)"
no_leftovers

# SIGKILL cannot be caught: its temporary stays, under its dotted name, and changes nothing for
# the next run.
begin signal-KILL
echo old >VOZMML-0.asm
start_blocked 1 .
kill -KILL $pid
{ wait $pid; } 2>/dev/null
exec 3>&-
holds VOZMML-0.asm old
"$prog" song.mml -q
expect_status $? 0
same_as VOZMML-0.asm "$top/good.asm"
[ "$(find . -maxdepth 1 -name '.VOZMML-0.asm.*' | wc -l)" = 1 ] ||
  fail "not just the killed run's temporary is left"

# Names too long for ".NAME.XXXXXX" get shorter temporaries, each its own, and are written aside
# as any other: a run that fails (-W) leaves the files as they were.
begin long-names
long=$(printf 'n%.0s' $(seq 245))
for t in 0 1; do echo "old $t" >"$long-$t.asm"; done
"$prog" warn.mml -q -W -s -o "$long.asm" 2>/dev/null
expect_status $? 3
holds "$long-0.asm" "old 0"
holds "$long-1.asm" "old 1"
no_leftovers
"$prog" song.mml -q -s -o "$long.asm"
expect_status $? 0
same_as "$long-0.asm" "$top/good-0.asm"
same_as "$long-1.asm" "$top/good-1.asm"
no_leftovers

# Names that the system resolves: standard output by another name counts as "-" (the banner
# goes to standard error), a pipe is written where it is, a descriptor's file is the file it is.
begin names-through-the-system
"$prog" song.mml -o /dev/stdout 2>err.txt | cat >piped.asm
expect_status "${PIPESTATUS[0]}" 0
same_as piped.asm "$top/good.asm"
grep -q "MML to VOZ" err.txt || fail "the banner did not go to standard error"
"$prog" song.mml -o /dev/fd/1 >redirected.asm 2>err.txt
expect_status $? 0
same_as redirected.asm "$top/good.asm"
grep -q "MML to VOZ" err.txt || fail "the banner did not go to standard error"
"$prog" song.mml -q -o >(cat >substituted.asm)
expect_status $? 0
wait $!
same_as substituted.asm "$top/good.asm"
exec 5>gone.asm
rm gone.asm
"$prog" song.mml -q -o /proc/self/fd/5
expect_status $? 0
same_as /dev/fd/5 "$top/good.asm"
exec 5>&-
[ -z "$(ls | grep deleted)" ] || fail "a file was made of the descriptor's name: $(ls)"
no_leftovers

# The target's folder moved away during the run and a link to another folder put in its place,
# with a file planted there under the temporary's name: the run goes on in the folder it began
# in, and the other is not touched.
begin folder-swapped
mkdir out
echo old >out/VOZMML-0.asm
start_blocked 1 out -d out
temp=$(cd out && ls -A | grep '^\.VOZMML-0\.asm\.')
mv out moved
mkdir planted
ln -s planted out
echo planted >"planted/$temp"
exec 3>&-
wait $pid
expect_status $? 0
holds moved/VOZMML-0.asm "$two_tracks"
holds "planted/$temp" planted
[ -e planted/VOZMML-0.asm ] && fail "the file planted was put in place"
no_leftovers moved

# A link that leads nowhere: its file is made through it only when the outputs are placed, so
# that a run that fails, or that a signal ends, even SIGKILL, leaves nothing behind the link; until
# then the output is written in the temporary folder.
begin dangling-link-removed
mkdir out spare
ln -s out/new.asm VOZMML-0.asm
"$prog" warn.mml -q -W 2>/dev/null
expect_status $? 3
[ -L VOZMML-0.asm ] && [ ! -e out/new.asm ] || fail "the file made through the link was left"
for sig in TERM KILL; do
  launch=("${defaults[@]}" env TMPDIR="$work/spare")
  start_blocked 0 out
  for _ in $(seq 100); do
    ls -l /proc/$pid/fd 2>/dev/null | grep -q "$work/spare" && break
    sleep 0.05
  done
  [ -e out/new.asm ] && fail "the file behind the link was made before the outputs were placed"
  kill -$sig $pid
  { wait $pid; } 2>/dev/null
  exec 3>&-
  [ -L VOZMML-0.asm ] && [ ! -e out/new.asm ] || fail "SIG$sig: the file made through the link was left"
done
launch=()
no_leftovers out
[ -z "$(ls -A spare)" ] || fail "left in the temporary folder: $(ls -A spare)"
"$prog" song.mml -q
expect_status $? 0
[ -L VOZMML-0.asm ] && same_as out/new.asm "$top/good.asm"

# A track file takes the system calls it needs and no more: into a folder without track files,
# its temporary made, written and closed, and the rename: 4. A folder that holds no name of the
# pattern (a new one, or the song's own with other files beside it) has no target to look for,
# nor to look at again before the renames. Counted where strace can trace the program.
begin calls-per-track
awk 'BEGIN { for (i = 0; i < 1000; i++) print "c;" }' >many.mml
printf 'c;\n' >one.mml
# The calls of a run of song $1 into a folder out/, new or (with $2) holding the songs and names
# near the pattern's.
calls() {
  rm -rf out && mkdir out &&
    if [ -n "${2:-}" ]; then
      cp ./*.mml out/ && touch out/VOZMML-.asm out/VOZMML-G.asm out/VOZMML-1.asm.old \
        out/.VOZMML-2.asm.XXXXXX out/vozmml-3.asm-
    fi &&
    strace -f -c -o calls.txt "$prog" "$1" -q -s -d out 2>/dev/null &&
    awk '$NF == "total" { print $4 }' calls.txt
}
if command -v strace >/dev/null && one=$(calls one.mml) && [ -n "$one" ]; then
  for folder in "" beside; do
    one=$(calls one.mml "$folder")
    many=$(calls many.mml "$folder")
    [ $(((many - one) / 999)) -le 4 ] ||
      fail "${folder:-new} folder: $(((many - one) / 999)) system calls a track file"
  done
else
  echo "not checked: calls-per-track (needs strace, and a program it can trace)"
fi

# No sync without --sync; with it each output's own (fdatasync) and its folder's, never a sync
# of the whole file system. Seen where strace can trace the program.
begin syncs
syncs() {
  strace -f -e trace=fsync,fdatasync,syncfs,sync_file_range,sync -o syncs.txt "$prog" "$@" \
    >/dev/null 2>&1 && grep -oE '^[0-9]+ +[a-z_]+' syncs.txt | awk '{ print $2 }' | sort |
    uniq -c | awk '{ printf "%s%s %s", sep, $2, $1; sep = ", " }'
}
if command -v strace >/dev/null && strace -o /dev/null "$prog" song.mml -q >/dev/null 2>&1; then
  for run in "song.mml -q:" "song.mml -q -s:" "song.mml -q --sync:fdatasync 1, fsync 1" \
    "song.mml -q -s --sync:fdatasync 2, fsync 1"; do
    # shellcheck disable=SC2086
    made=$(syncs ${run%%:*})
    [ "$made" = "${run#*:}" ] || fail "${run%%:*}: syncs '$made', expected '${run#*:}'"
  done
else
  echo "not checked: syncs (needs strace, and a program it can trace)"
fi

# Split mode's memory stays the same for any number of tracks: 20,000 track files fit in the
# address space that one takes (the temporaries' names come from a pattern, not a list; a list
# took 4.5 MB for them). Where the program cannot run in that space at all (under the
# sanitizers), this is not checked.
begin memory-flat
printf 'c;\n' >one.mml
awk 'BEGIN { for (i = 0; i < 20000; i++) print "c;" }' >many.mml
if (ulimit -v 6144 && "$prog" one.mml -q -s 2>/dev/null); then
  (ulimit -v 6144 && "$prog" many.mml -q -s 2>err.txt)
  expect_status $? 0
  [ -f VOZMML-4E1F.asm ] || fail "the last track file is missing: $(head -c 300 err.txt)"
  no_leftovers
else
  echo "not checked: memory-flat (the program does not run in 6 MiB of address space)"
fi
}

group_faults() {
  [ "$fault_exec" != none ] || skip "system calls cannot be made to fail here"
  "$fault_exec" fsync=EIO -- true
  [ $? = 0 ] || skip "system calls cannot be made to fail here (seccomp)"

  # Without --sync nothing is synced: syncs that would all fail change nothing.
  begin no-sync-by-default
  echo old >VOZMML-0.asm
  "$fault_exec" fsync=EIO fdatasync=EIO syncfs=EIO sync_file_range=EIO -- \
    "$prog" song.mml -q >out.txt 2>err.txt
  expect_status $? 0
  same_as VOZMML-0.asm "$top/good.asm"
  "$fault_exec" fsync=EIO fdatasync=EIO syncfs=EIO sync_file_range=EIO -- \
    "$prog" song.mml -q -s >out.txt 2>err.txt
  expect_status $? 0
  same_as VOZMML-1.asm "$top/good-1.asm"
  no_leftovers

  # With --sync a sync that fails is a failed write: exit code 5, every target as it was. The
  # write-out that begins every 8 MiB, the sync of the one file, and of each file of split mode.
  begin write-out-fails
  echo old >VOZMML-0.asm
  yes 'c8 d16 e4. f g a b c d e f g' | head -n 300000 >big.mml
  "$fault_exec" sync_file_range=EIO -- "$prog" big.mml -q --sync >out.txt 2>err.txt
  expect_status $? 5
  holds VOZMML-0.asm old
  grep -q ": VOZMML-0.asm: Input/output error" err.txt || fail "no reason: $(cat err.txt)"
  no_leftovers

  begin sync-fails
  echo old >VOZMML-0.asm
  "$fault_exec" fdatasync=EIO -- "$prog" song.mml -q --sync >out.txt 2>err.txt
  expect_status $? 5
  holds VOZMML-0.asm old
  grep -q ": Can't write file 'VOZMML-0.asm'." out.txt || fail "message: $(cat out.txt)"
  grep -q ": VOZMML-0.asm: Input/output error" err.txt || fail "no reason: $(cat err.txt)"
  no_leftovers

  begin split-sync-fails
  for t in 0 1; do echo "old $t" >VOZMML-$t.asm; done
  "$fault_exec" fdatasync=EIO -- "$prog" song.mml -q -s --sync >out.txt 2>err.txt
  expect_status $? 5
  holds VOZMML-0.asm "old 0"
  holds VOZMML-1.asm "old 1"
  grep -q ": Can't write file 'VOZMML-0.asm'." out.txt || fail "message: $(cat out.txt)"
  no_leftovers

  # The renames are made to stay on the disk too, by a sync of the folder. Where that fails the
  # files are in place, and the message says so, naming them all, and the folder.
  begin folder-sync-fails
  mkdir out
  "$fault_exec" fsync=EIO -- "$prog" song.mml -q --sync >out.txt 2>err.txt
  expect_status $? 5
  same_as VOZMML-0.asm "$top/good.asm"
  grep -q ": In place, but not confirmed on the disk: VOZMML-0.asm.$" out.txt ||
    fail "message: $(cat out.txt)"
  grep -q ": \.: Input/output error" err.txt || fail "no reason: $(cat err.txt)"
  "$fault_exec" fsync=EIO -- "$prog" song.mml -q -s --sync -d out >out.txt 2>err.txt
  expect_status $? 5
  same_as out/VOZMML-1.asm "$top/good-1.asm"
  grep -q ": In place, but not confirmed on the disk: out/VOZMML-0.asm out/VOZMML-1.asm.$" out.txt ||
    fail "message: $(cat out.txt)"
  grep -q ": out: Input/output error" err.txt || fail "no reason: $(cat err.txt)"
  no_leftovers out

  # Copied into a file where no temporary can be made beside it: room for the new content is
  # reserved before the file is touched, so that a full disk leaves it as it was; a copy that
  # fails all the same names the file.
  if [ ${#ro_runner[@]} -gt 0 ]; then
    begin copy-fails
    mkdir ro
    echo old >ro/VOZMML-0.asm
    chmod 666 ro/VOZMML-0.asm
    chmod 555 ro
    "${ro_faulty[@]}" fallocate=ENOSPC -- "${ro_runner[-1]}" song.mml -q -d ro >out.txt 2>err.txt
    expect_status $? 5
    holds ro/VOZMML-0.asm old
    grep -q ": ro/VOZMML-0.asm: No space left on device" err.txt ||
      fail "no reason: $(cat err.txt)"
    "${ro_faulty[@]}" pwrite64=EIO -- "${ro_runner[-1]}" song.mml -q -d ro >out.txt 2>err.txt
    expect_status $? 5
    grep -q ": Can't put file 'ro/VOZMML-0.asm' in place." out.txt ||
      fail "message: $(cat out.txt)"
    grep -q ": ro/VOZMML-0.asm: Input/output error" err.txt ||
      fail "no reason: $(cat err.txt)"
    chmod 755 ro
  else
    echo "not checked: copy-fails (root needs setpriv and the user $other)"
  fi

  # The file made through a link that led nowhere is removed again when the copy into it fails.
  begin dangling-link-copy-fails
  mkdir out
  ln -s out/new.asm VOZMML-0.asm
  "$fault_exec" pwrite64=EIO -- "$prog" song.mml -q >out.txt 2>err.txt
  expect_status $? 5
  [ -L VOZMML-0.asm ] && [ ! -e out/new.asm ] || fail "the file made through the link was left"
  grep -q ": VOZMML-0.asm: Input/output error" err.txt || fail "no reason: $(cat err.txt)"

  # Where the file system cannot reserve the room (fallocate: EOPNOTSUPP), the copy looks for it
  # among the free blocks: a disk too full for the new content fails the run before the file is
  # touched, and one with room enough takes it. On a small file system of its own (root).
  begin copy-room-looked-for
  if [ "$(id -u)" = 0 ] && [ ${#ro_runner[@]} -gt 0 ] && mkdir small &&
    mount -t tmpfs -o size=256k,mode=755 tmpfs small 2>/dev/null; then
    restore+=("umount '$work/small'")
    mkdir small/ro
    echo old >small/ro/VOZMML-0.asm
    chmod 666 small/ro/VOZMML-0.asm
    chmod 555 small/ro
    yes 'c d e f g a b' | head -n 24000 >big.mml  # some 360 KB of output
    "${ro_faulty[@]}" fallocate=EOPNOTSUPP -- "${ro_runner[-1]}" big.mml -q -d small/ro \
      >out.txt 2>err.txt
    expect_status $? 5
    holds small/ro/VOZMML-0.asm old
    grep -q ": small/ro/VOZMML-0.asm: No space left on device" err.txt ||
      fail "no reason: $(cat err.txt)"
    "${ro_faulty[@]}" fallocate=EOPNOTSUPP -- "${ro_runner[-1]}" song.mml -q -d small/ro \
      >out.txt 2>err.txt
    expect_status $? 0
    same_as small/ro/VOZMML-0.asm "$top/good.asm"
    umount small
    unset 'restore[-1]'
  else
    echo "not checked: copy-room-looked-for (needs root, setpriv, the user $other and a mount)"
  fi
}

group_acl() {
  local tool
  for tool in setfacl getfacl setfattr getfattr; do
    command -v $tool >/dev/null || skip "$tool is not installed (Debian: acl, attr)"
  done
  # A replaced file keeps its access control list (its mask as well) and extended attributes,
  # also in a folder whose default ACL would give a new file other ones.
  begin acl-kept
  mkdir out
  for f in listed plain; do echo old >out/$f.asm; done
  chmod 640 out/*.asm
  setfacl -m u:12345:rw,m::r out/listed.asm && setfattr -n user.origin -v tune out/listed.asm &&
    setfacl -d -m u::rw,g::rw,o::r,u:12345:rw out ||
    skip "the file system takes no access control lists or extended attributes here"
  state() { getfacl -cp "$1" 2>/dev/null; getfattr -d "$1" 2>/dev/null | grep -v '^#'; }
  for f in listed plain; do
    before=$(state out/$f.asm)
    "$prog" song.mml -q -o out/$f.asm
    expect_status $? 0
    same_as out/$f.asm "$top/good.asm"
    [ "$(state out/$f.asm)" = "$before" ] || fail "$f.asm: $(state out/$f.asm), was $before"
  done

  # A new file is made as a shell's redirection makes it: the umask, and the folder's default
  # ACL where it has one.
  begin acl-new
  mkdir out
  setfacl -d -m u::rw,g::r,o::-,u:12345:r out
  (umask 022 && : >out/redirected.asm && "$prog" song.mml -q -d out)
  expect_status $? 0
  [ "$(getfacl -c out/VOZMML-0.asm)" = "$(getfacl -c out/redirected.asm)" ] ||
    fail "new file: $(getfacl -c out/VOZMML-0.asm), a redirection gives $(getfacl -c out/redirected.asm)"
}

group_privileged() {
  [ "$(id -u)" = 0 ] || skip "needs root"
  can_be_other || skip "needs setpriv and the user $other"

  # With fs.protected_symlinks set, the system does not follow a link that another user put in a
  # sticky folder open to all: neither to a file in a folder only root may enter, nor to make
  # one there.
  begin protected-links
  local was
  was=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)
  if [ -n "$was" ] && echo 1 2>/dev/null >/proc/sys/fs/protected_symlinks; then
    restore+=("echo $was >/proc/sys/fs/protected_symlinks")
    mkdir -m 1777 public
    mkdir -m 700 secret
    echo old >secret/target.asm
    ln -s ../secret/target.asm public/VOZMML-0.asm
    ln -s ../secret/new.asm public/new.asm
    chown -h "$other" public/VOZMML-0.asm public/new.asm
    (cd public && "$prog" ../song.mml -q >../out.txt 2>../err.txt)
    expect_status $? 5
    holds secret/target.asm old
    grep -q ": VOZMML-0.asm: Permission denied" err.txt || fail "no reason: $(cat err.txt)"
    (cd public && "$prog" ../song.mml -q -o new.asm >/dev/null 2>&1)
    expect_status $? 5
    [ -e secret/new.asm ] && fail "a file was made through the link"
    no_leftovers secret
    eval "${restore[-1]}"
    unset 'restore[-1]'
  else
    echo "not checked: protected-links (fs.protected_symlinks cannot be set here)"
  fi

  # In a sticky folder open to all, another user's file that may be written cannot be renamed
  # onto: it is copied into, and keeps its owner.
  begin sticky-folder
  mkdir -m 1777 public
  echo old >public/VOZMML-0.asm
  chmod 666 public/VOZMML-0.asm
  chown daemon public/VOZMML-0.asm
  (cd public && as_other "$other_prog" ../song.mml -q)
  expect_status $? 0
  same_as public/VOZMML-0.asm "$top/good.asm"
  [ "$(stat -c %U public/VOZMML-0.asm)" = daemon ] || fail "owner $(stat -c %U public/VOZMML-0.asm)"
  no_leftovers public
}

case $group in
  plain) group_plain ;;
  faults) group_faults ;;
  acl) group_acl ;;
  privileged) group_privileged ;;
  *)
    echo "unknown group: $group"
    exit 2
    ;;
esac
exit $failed
