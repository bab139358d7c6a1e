#!/usr/bin/env bash
# The Windows player against the POSIX one: the same WAV bytes for the example songs, for a song
# saved with CR LF line ends (read in text mode, the POSIX player reads it translated) and for
# random songs, through a file and through standard output (binary mode), with --from, --tracks,
# --loops and -r; the same --timing. Without a sound device (as under Wine): exit 6 and one
# message of the player's. Exits 77 (skipped) without a POSIX player.
# Usage: play_check.sh WINDOWS_PLAYER POSIX_PLAYER EMULATOR SOURCE_DIR
set -u
windows=$1 posix=$2 emulator=$3 src=$4
[ -n "$posix" ] && [ -x "$posix" ] || {
  echo "no POSIX player to compare with (MML2VOZ_POSIX_PLAYER): skipped"
  exit 77
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}
cp "$src"/examples/*.mml .
sed 's/$/\r/' song.mml >crlf.mml
for i in 1 2 3; do
  LC_ALL=C awk -v seed=$((20270101 + i)) 'BEGIN {
    srand(seed)
    n = split("c|d|e|f|g|a|b|r|4|8|16|3.|l8|o3|o5|v12|v3|t150|t97|q6|[2|^8|]|$|<|>|+|-|.|;\n|\n", t, "|")
    for (k = 0; k < 400; k++) printf "%s ", t[1 + int(rand() * n)]
  }' >random$i.mml
done
runs=("song.mml" "intro.mml" "boss.mml" "random1.mml --loops 3" "random2.mml -r --tracks 0,2-3"
  "random3.mml --from 2 --mute 1" "song.mml --loops 0")
for r in "${runs[@]}"; do
  # shellcheck disable=SC2086
  "$posix" $r -o posix.wav 2>posix.err
  # shellcheck disable=SC2086
  "$emulator" "$windows" $r -o windows.wav 2>windows.err
  cmp -s posix.wav windows.wav && [ ! -s posix.err ] && [ ! -s windows.err ] ||
    fail "$r: the WAV files differ ($(cat posix.err windows.err))"
  # shellcheck disable=SC2086
  "$emulator" "$windows" $r -o - >stdout.wav 2>windows.err
  cmp -s posix.wav stdout.wav || fail "$r: the WAV on standard output differs"
  # shellcheck disable=SC2086
  [ "$("$posix" $r --timing)" = "$("$emulator" "$windows" $r --timing | tr -d '\r')" ] ||
    fail "$r: --timing differs"
done
"$posix" song.mml -o posix.wav
"$emulator" "$windows" crlf.mml -o windows.wav
cmp -s posix.wav windows.wav || fail "a song with CR LF line ends renders otherwise"

# Playing: where Wine has no sound device, exit 6 and the player's one line.
printf 't240 c16\n' >short.mml
"$emulator" "$windows" short.mml >out 2>err
rc=$?
ours=$(grep -c '^mml2voz-play: ' err)
if [ $rc -eq 6 ]; then
  [ "$ours" -eq 1 ] && grep -q '^mml2voz-play: no sound device' err && [ ! -s out ] ||
    fail "no sound device: $(cat err)"
else
  [ $rc -eq 0 ] && [ "$ours" -eq 0 ] || fail "played: exit $rc, $(cat err)"
fi
[ $failed -eq 0 ] && echo "windows-play: ${#runs[@]} renderings as the POSIX player's, CR LF, the device (exit $rc)"
exit $failed
