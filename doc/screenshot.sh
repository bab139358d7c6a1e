#!/usr/bin/env bash
# Makes doc/vim.png, the picture in README.md: a song in Vim in a terminal, coloured by the
# syntax file of editors/vim, after :make has put the converter's warning in the quickfix list
# and :cfirst has moved the cursor onto it. The terminal (xterm) runs on a virtual X display
# (Xvfb), and ImageMagick's import takes the picture of its window. Not run by the tests.
# Needs (Debian): xvfb, x11-utils, xterm, imagemagick, fonts-dejavu-core and vim.
# Usage: doc/screenshot.sh PROGRAM [OUT.png]
set -eu
program=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath "${2:-$src/doc/vim.png}")
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$program" "$tmp/bin/mml2voz"

# The example song with a mistake: an 'n' typed for a 'b'.
cat >"$tmp/harbour.mml" <<'SONG'
// Harbour Lights: a short loop in three tracks
// track 0: melody
t132 l8 o5 v12 q7
$ e4 g a b4. a g e d4 r
c+ d e2 r4 < b > c d e4. d c < b > ;

// track 1: bass
l4 o3 v10
$ c c g g a a f f
e e n b a8 g8 a2 ;

/ ; assembler source of your own
// track 2: arpeggio
l16 o4 v8 [4 c e g > c < ] [4 a > c e a < ] ;
SONG
{
  echo "set runtimepath^=$src/editors/vim"
  cat <<'VIM'
filetype plugin on
syntax on
filetype detect
set background=dark laststatus=2 ruler number noshowmode
compiler mml2voz
silent make!
copen 3
wincmd p
cfirst
redraw!
VIM
} >"$tmp/shot.vim"

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1400x1000x24 -nolisten tcp &
sleep 1
export DISPLAY=$display
(cd "$tmp" && PATH="$tmp/bin:$PATH" xterm -title mml2voz-screenshot -geometry 80x22+0+0 \
  -bw 0 -fa 'DejaVu Sans Mono' -fs 13 -bg '#1c1c1c' -fg '#d0d0d0' \
  -e vim -N -n -u NONE -i NONE -S shot.vim harbour.mml) &
sleep 3
window=$(xwininfo -name mml2voz-screenshot | awk '/Window id:/ {print $4}')
import -window "$window" "$out"
echo "wrote $out"
