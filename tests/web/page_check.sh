#!/usr/bin/env bash
# Runs the playground page's check in headless Chromium (page_check.js). Exits 77 (skipped) where
# node or a Chromium is missing (under CI=true that fails).
# Usage: page_check.sh PAGE MML2VOZ TOOLS_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../editors/skip.sh"
command -v node >/dev/null || skip "node is missing"
if [ -z "${MML2VOZ_CHROMIUM:-}" ]; then
  command -v chromium >/dev/null || command -v chromium-browser >/dev/null ||
    command -v google-chrome >/dev/null || skip "no chromium on the PATH (Debian: chromium)"
fi
node "$here/page_check.js" "$@"
