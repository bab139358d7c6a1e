#!/usr/bin/env bash
# Packs the VS Code extension for one platform: its JavaScript bundled into dist/extension.js
# (esbuild, the language client with it, so that no node_modules go into the package) and the
# platform's programs in bin/, which the extension starts where their settings are left alone.
# The build folder's `vsix` target runs it with the programs it built. The development tools
# come from package-lock.json (npm ci in a copy of the extension: the network the first time,
# npm's cache later).
# Usage: platform_vsix.sh TARGET OUT_DIR STAGE_DIR PROGRAM...
#   TARGET: a platform as `vsce package --target` names it (linux-x64, win32-x64, ...);
#   writes OUT_DIR/mml2voz-TARGET-VERSION.vsix; STAGE_DIR is made anew for the copy.
set -eu
[ $# -ge 4 ] || { echo "usage: platform_vsix.sh TARGET OUT_DIR STAGE_DIR PROGRAM..." >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
target=$1 out=$(cd "$2" && pwd) stage=$3
shift 3
rm -rf "$stage"
mkdir -p "$stage/bin"
tar -C "$here" --exclude=./node_modules --exclude=./dist --exclude=./bin --exclude='*.vsix' \
  -cf - . | tar -C "$stage" -xf -
for program in "$@"; do
  install -m 755 "$program" "$stage/bin/"
done
cd "$stage"
npm ci --no-audit --no-fund --loglevel=error
version=$(node -p 'require("./package.json").version')
# The package script's vsce, for the platform; it runs the bundle first (vscode:prepublish).
npm run package --silent -- --target "$target" --out "$out/mml2voz-$target-$version.vsix"
