#!/usr/bin/env bash
# Installs the node tools of the editor tests (package.json here, at the versions of
# package-lock.json) into DEST/node_modules with `npm ci`. Exits 77 (skipped) where node or npm
# is missing or the packages cannot be fetched (under CI=true that fails).
# Usage: npm_setup.sh PACKAGE_DIR DEST
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/skip.sh"
package=$1 dest=$2
for t in node npm; do
  command -v $t >/dev/null || skip "$t is missing"
done
mkdir -p "$dest" && cp "$package/package.json" "$package/package-lock.json" "$dest/" || exit 1
if ! (cd "$dest" && npm ci --no-audit --no-fund --loglevel=error) >"$dest/npm.log" 2>&1; then
  tail -n 20 "$dest/npm.log"
  skip "npm ci could not install the tools (no network?)"
fi
echo "node tools: installed in $dest/node_modules"
