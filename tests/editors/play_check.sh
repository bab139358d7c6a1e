#!/usr/bin/env bash
# :MmlPlay and :MmlStop in Vim or Neovim, with the runtime files of editors/vim: a stand-in
# player shows the arguments each way of playing gives (the whole song, from the cursor's line
# and byte, the time of a range of lines, the options of b:mml2voz_play_options) and the song it
# reads on its standard input (the buffer, unsaved changes included); :MmlStop ends a song that
# plays. With PLAYER, the real player then plays the song through SDL's dummy driver.
# Exits 77 (skipped) where the editor is missing (under CI=true it fails).
# Usage: play_check.sh vim|nvim SOURCE_DIR [PLAYER]
set -u
editor=$1 src=$(realpath "$2") player=${3:+$(realpath "$3")}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/skip.sh"
command -v "$editor" >/dev/null || skip "$editor is missing"
case $editor in
  nvim) run_editor=(nvim --headless -u NONE -i NONE) ;;
  *) run_editor=(vim -N -u NONE -i NONE -es) ;;
esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}
cat >stand-in <<'PLAYER'
#!/usr/bin/env bash
{ echo "args: $*"; cat; } >played.part
[ -n "${MML_SLEEP:-}" ] && exec sleep 30
mv played.part played
PLAYER
chmod +x stand-in
printf 't150 c d\ne f ;\nc1 ;\n' >song.mml
MML_RUNTIME="$src/editors/vim" MML_SONG=song.mml MML_PLAYER=$tmp/stand-in MML_OUT=out \
  "${run_editor[@]}" -S "$here/play_check.vim" >/dev/null 2>&1 </dev/null
cat >expected <<'OUT'
whole
args: -
t150 c d g
e f ;
c1 ;
cursor
args: - --from 2:3
t150 c d g
e f ;
c1 ;
range
args: - --from 2 --to 3
t150 c d g
e f ;
c1 ;
to the end
args: - --from 2
t150 c d g
e f ;
c1 ;
options
args: - -r --from 1 --to 2
t150 c d g
e f ;
c1 ;
stopped
stopped the second
OUT
diff expected out >diff 2>&1 || { fail "$editor (expected <, $editor >):"; cat diff; }
if [ -n "$player" ]; then
  printf 't240 c16 d16\n' >short.mml
  SDL_AUDIODRIVER=dummy MML_RUNTIME="$src/editors/vim" MML_SONG=short.mml MML_PLAYER=$player \
    MML_OUT=real "${run_editor[@]}" -S "$here/play_check.vim" >/dev/null 2>&1 </dev/null
  [ "$(head -n 2 real)" = "$(printf 'whole\n(nothing)')" ] || fail "$editor with the real player: $(cat real)"
fi
[ $failed -eq 0 ] && echo "$editor: :MmlPlay, :MmlPlay!, a range, the options and :MmlStop"
exit $failed
