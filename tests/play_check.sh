#!/usr/bin/env bash
# mml2voz-play as a program: its usage errors and exit codes, --timing of the example song, the
# WAV file (its header and size, the same bytes on standard output), what --tracks, --mute,
# --from and --to change in the samples, and the sound device through SDL's drivers: none that exists
# (exit 6 and one message), dummy (played in real time) and disk (the very samples of the WAV
# file, with the silence the driver puts between them); through ALSA's library where SDL2's
# cannot be loaded; and where neither can, one message and exit 6.
# Usage: play_check.sh PLAYER SOURCE_DIR
set -u
play=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}
# ARGS...: runs the player with standard output in out, standard error in err; sets rc.
run() {
  "$play" "$@" >out 2>err
  rc=$?
}

# Usage errors: one line and a hint on standard error, exit 1.
for args in "" "song.mml --loops x" "song.mml --tracks 3-1" "song.mml --mute ,"  \
  "song.mml --from 0" "song.mml --from 2:x" "song.mml -x" "a.mml b.mml" "song.mml -o"; do
  run $args
  [ $rc -eq 1 ] && [ ! -s out ] && [ "$(wc -l <err)" -eq 2 ] &&
    grep -q "^Try 'mml2voz-play --help'" err || fail "'$args': exit $rc, $(cat err)"
done
run --help
[ $rc -eq 0 ] && grep -q '^Usage: mml2voz-play SONG' out || fail "--help: exit $rc"
run missing.mml --timing
[ $rc -eq 2 ] && grep -q '^mml2voz-play: missing.mml: cannot be read' err || fail "missing song: exit $rc"

# The example song's time, track by track.
run "$src/examples/song.mml" --timing
cat >expected <<'END'
track 0: 15 beats, 6.818 s; loop from 0 beats, 0.000 s, one pass 15 beats, 6.818 s
track 1: 15 beats, 7.500 s; loop from 0 beats, 0.000 s, one pass 15 beats, 7.500 s
track 2: 8 beats, 4.000 s; no loop
END
[ $rc -eq 0 ] && cmp -s out expected || fail "--timing: exit $rc, $(cat out err)"

# The WAV file: two passes of track 1's loop, 15 s, are the longest.
run "$src/examples/song.mml" -o song.wav
head=$(od -An -tx1 -N44 song.wav 2>/dev/null | tr -d ' \n')
[ $rc -eq 0 ] && [ ! -s out ] && [ ! -s err ] &&
  [ "$(stat -c %s song.wav)" -eq $((44 + 661500 * 2)) ] &&
  [ "$head" = 52494646$(printf '%08x' $((36 + 1323000)) | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/')57415645666d7420100000000100010044ac0000885801000200100064617461$(printf '%08x' 1323000 | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/') ] ||
  fail "-o song.wav: exit $rc, size $(stat -c %s song.wav 2>/dev/null), header $head"
"$play" "$src/examples/song.mml" -o - >stdout.wav 2>err
cmp -s stdout.wav song.wav && [ ! -s err ] || fail "-o - is not the WAV file's bytes"
run "$src/examples/song.mml" --loops 0 -o loops0.wav
[ "$(stat -c %s loops0.wav)" -eq $((44 + 4 * 44100 * 2)) ] || fail "--loops 0: $(stat -c %s loops0.wav)"

# Soloing track 2 and muting the others give the same samples; either differs from the whole.
"$play" "$src/examples/song.mml" --tracks 2 -o solo.wav 2>err
"$play" "$src/examples/song.mml" --mute 0-1 -o mute.wav 2>>err
"$play" "$src/examples/song.mml" --mute 1 -o mute1.wav 2>>err
cmp -s solo.wav mute.wav && [ "$(stat -c %s solo.wav)" -eq $((44 + 4 * 44100 * 2)) ] &&
  [ "$(stat -c %s mute1.wav)" -eq $((44 + 601363 * 2)) ] && [ ! -s err ] ||
  fail "--tracks 2 and --mute 0-1: $(cat err)"

# --from a line: the same samples as the whole track from that note's start (1 s), and a track
# without a note behind it is silent.
printf 'l4 c d\ne f ;\nc1 ;\n' >from.mml
"$play" from.mml --tracks 0 -o whole.wav 2>err
"$play" from.mml --tracks 1 -o track1.wav 2>>err
"$play" from.mml --tracks 0 --from 2 -o from.wav 2>>err
"$play" from.mml --tracks 0 --from 2:3 -o from3.wav 2>>err
"$play" from.mml --from 3 -o from-line3.wav 2>>err
cmp -s <(tail -c +$((44 + 44100 * 2 + 1)) whole.wav) <(tail -c +45 from.wav) &&
  cmp -s <(tail -c +$((44 + 66150 * 2 + 1)) whole.wav) <(tail -c +45 from3.wav) &&
  cmp -s track1.wav from-line3.wav && [ ! -s err ] ||
  fail "--from 2, 2:3 and 3: $(cat err)"
# --to stops every track where --from would start it: track 0 up to 'e', 1 s; to 'f' from 'd'.
"$play" from.mml --tracks 0 --to 2 -o to.wav 2>err
"$play" from.mml --tracks 0 --from 1:6 --to 2:3 -o between.wav 2>>err
[ "$(stat -c %s to.wav)" -eq $((44 + 44100 * 2)) ] &&
  cmp -s <(tail -c +45 to.wav) <(tail -c +45 whole.wav | head -c $((44100 * 2))) &&
  cmp -s <(tail -c +45 between.wav) <(tail -c +$((44 + 22050 * 2 + 1)) whole.wav | head -c $((44100 * 2))) &&
  [ ! -s err ] || fail "--to 2 and --from 1:6 --to 2:3: $(cat err)"
run from.mml --from 9
[ $rc -eq 1 ] && grep -q 'the song has no line 9' err || fail "--from past the end: exit $rc"

# The sound device: none of the name, then SDL's dummy and disk drivers.
printf 't240 c16 d16 r16 e16\n' >short.mml
SDL_AUDIODRIVER=none-such run short.mml
[ $rc -eq 6 ] && [ ! -s out ] && [ "$(wc -l <err)" -eq 1 ] && grep -q '^mml2voz-play: no sound device' err ||
  fail "no sound device: exit $rc, $(cat err)"
SDL_AUDIODRIVER=dummy run short.mml
[ $rc -eq 0 ] && [ ! -s out ] && [ ! -s err ] || fail "SDL's dummy driver: exit $rc, $(cat err)"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=disk.raw SDL_DISKAUDIODELAY=0 run short.mml
"$play" short.mml -o short.wav
samples() { od -An -v -td2 -w2 "$@" | awk '$1 != 0'; }
[ $rc -eq 0 ] && [ ! -s err ] && [ -s disk.raw ] &&
  cmp -s <(samples disk.raw) <(tail -c +45 short.wav | samples) ||
  fail "SDL's disk driver: exit $rc, $(cat err), not the WAV file's samples"

# Where SDL2 cannot be loaded, ALSA's library plays; where neither can, playing says so once and
# ends with 6, and -o and --timing work as ever. The libraries are hidden from the player, not
# named to it: in a mount namespace of its own, each file that the dynamic loader finds for a
# library's name lies behind an empty file (as root, or in a user namespace where the system
# gives one).
: >empty
if unshare -m true 2>/dev/null; then
  namespace=(unshare -m)
elif unshare -r -m true 2>/dev/null; then
  namespace=(unshare -r -m)
else
  namespace=()
fi
# "NAME...", COMMAND...: runs COMMAND with the libraries of those names hidden.
hiding() {
  local files=() name file
  for name in $1; do
    while read -r file; do
      files+=("$(realpath "$file")")
    done < <(/sbin/ldconfig -p | awk -v n="$name" '$1 == n { print $NF }')
  done
  shift
  # shellcheck disable=SC2016
  "${namespace[@]}" bash -c 'empty=$1 n=$2; shift 2
    for f in "${@:1:n}"; do mount --bind "$empty" "$f" || exit 99; done
    shift "$n"; exec "$@"' hide "$tmp/empty" ${#files[@]} "${files[@]}" "$@"
}
if [ ${#namespace[@]} -eq 0 ]; then
  echo "no mount namespace (unshare): the player without its sound libraries is not checked"
  [ "${CI:-}" = true ] && fail "under CI=true the player without its sound libraries is checked"
else
  hiding "libSDL2-2.0.so.0 libasound.so.2" "$play" short.mml >out 2>err
  rc=$?
  [ $rc -eq 6 ] && [ ! -s out ] && [ "$(wc -l <err)" -eq 1 ] &&
    grep -q '^mml2voz-play: no sound library (.*libSDL2-2\.0\.so\.0.*; .*libasound\.so\.2.*); install SDL2' err ||
    fail "no sound library: exit $rc, $(cat err)"
  hiding "libSDL2-2.0.so.0 libasound.so.2" "$play" short.mml -o - >hidden.wav 2>err
  hiding "libSDL2-2.0.so.0 libasound.so.2" "$play" short.mml --timing >hidden.timing 2>>err
  cmp -s hidden.wav short.wav && [ "$(cat hidden.timing)" = "$("$play" short.mml --timing)" ] &&
    [ ! -s err ] || fail "without a sound library -o and --timing differ: $(cat err)"
  if /sbin/ldconfig -p | grep -q '^[[:space:]]*libasound\.so\.2 '; then
    # ALSA's default device as this HOME's configuration has it: the samples into a file.
    printf 'pcm.!default { type file slave.pcm "null" file "%s/alsa.raw" format "raw" }\n' "$tmp" \
      >.asoundrc
    HOME=$tmp hiding libSDL2-2.0.so.0 "$play" short.mml >out 2>err
    rc=$?
    [ $rc -eq 0 ] && [ ! -s out ] && [ ! -s err ] && cmp -s alsa.raw <(tail -c +45 short.wav) ||
      fail "ALSA in place of SDL2: exit $rc, $(cat err), not the WAV file's samples"
  else
    echo "libasound.so.2 is not installed: ALSA in place of SDL2 is not checked"
  fi
fi

[ $failed -eq 0 ] &&
  echo "play: usage, --timing, WAV files, --tracks, --mute, --from, --to, SDL's drivers, ALSA, no sound library"
exit $failed
