#!/usr/bin/env bash
# Makes doc/playground.png, the picture of the playground page in README.md: the example song
# with an 'n' typed for a 'b', opened from a link, in headless Chromium. Not run by the tests.
# Usage: doc/playground_screenshot.sh PAGE [OUT.png]   (PAGE: build/playground/index.html)
set -eu
page=$(realpath "$1")
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${2:-$src/doc/playground.png}")
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
song=$(sed '4s/ b4/ n4/' "$src/examples/song.mml" | base64 -w0 | tr '+/' '-_' | tr -d '=')
browser=$(command -v chromium || command -v chromium-browser || command -v google-chrome)
root=()
[ "$(id -u)" = 0 ] && root=(--no-sandbox)  # Chromium refuses to start as root without it
"$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync "${root[@]}" --user-data-dir="$profile" \
  --hide-scrollbars --virtual-time-budget=10000 --window-size=1400,980 --screenshot="$out" "file://$page#song=$song" >/dev/null 2>&1
echo "wrote $out"
