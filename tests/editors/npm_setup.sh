#!/usr/bin/env bash
# Installs the node modules of a package (its package.json, at the versions of its
# package-lock.json) into DEST/node_modules with `npm ci`: the tools of the editor tests, or with
# `runtime` the VS Code extension as its .vsix holds it (a copy of the package's files beside the
# modules it needs at run time). Exits 77 (skipped) where node or npm is missing or the packages
# cannot be fetched (under CI=true that fails).
# Usage: npm_setup.sh PACKAGE_DIR DEST [runtime]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/skip.sh"
package=$1 dest=$2 kind=${3:-tools}
for t in node npm; do
  command -v $t >/dev/null || skip "$t is missing"
done
flags=()
if [ "$kind" = runtime ]; then
  # The package's own files, anew: none left of an older copy.
  rm -rf "$dest" && mkdir -p "$dest" &&
    tar -C "$package" --exclude=./node_modules --exclude='*.vsix' -cf - . | tar -C "$dest" -xf - ||
    exit 1
  flags=(--omit=dev)
else
  mkdir -p "$dest" && cp "$package/package.json" "$package/package-lock.json" "$dest/" || exit 1
fi
if ! (cd "$dest" && npm ci "${flags[@]}" --no-audit --no-fund --loglevel=error) >"$dest/npm.log" 2>&1; then
  tail -n 20 "$dest/npm.log"
  skip "npm ci could not install the modules (no network?)"
fi
echo "node modules: installed in $dest/node_modules"
