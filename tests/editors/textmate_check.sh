#!/usr/bin/env bash
# The TextMate grammar of the VS Code extension in the engine of VS Code (vscode-textmate with
# vscode-oniguruma, installed by npm_setup.sh): the scopes that song.test.mml asserts, checked by
# vscode-tmgrammar-test, and for every character of the probe song (mml_grammars probe) the
# scope that `mml_grammars expect textmate` names from what the converter does with it.
# Exits 77 (skipped) where the tools are not installed (under CI=true it fails).
# Usage: textmate_check.sh TOOLS_DIR GRAMMARS SOURCE_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/skip.sh"
modules=$1/node_modules grammars=$2 src=$3
command -v node >/dev/null || skip "node is missing"
[ -x "$modules/.bin/vscode-tmgrammar-test" ] || skip "the node tools are not installed (npm_setup.sh)"
grammar=$src/editors/vscode/syntaxes/mml.tmLanguage.json
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
if ! "$modules/.bin/vscode-tmgrammar-test" -c -g "$grammar" "$here/song.test.mml"; then
  echo "FAIL song.test.mml"
  failed=1
fi
"$grammars" probe >"$tmp/probe.mml" && "$grammars" expect textmate "$tmp/probe.mml" >"$tmp/expected" &&
  node "$here/textmate_dump.js" "$modules" "$grammar" "$tmp/probe.mml" >"$tmp/scopes" || exit 1
if ! diff "$tmp/expected" "$tmp/scopes" >"$tmp/diff"; then
  echo "FAIL the scopes of the probe song are not what the converter reads (expected <, VS Code >):"
  head -n 40 "$tmp/diff"
  failed=1
fi
[ $failed -eq 0 ] && echo "textmate: the scopes are what the converter reads"
exit $failed
