#!/usr/bin/env bash
# The rows of the command table say how each command goes on behind its byte as the converter
# reads it (mml_grammars check), and the grammars in the repository are what mml_grammars writes
# now from the table: a change to the table or to the generator that was not written out fails
# here.
# Usage: grammars_check.sh GRAMMARS SOURCE_DIR
set -u
grammars=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/vim/syntax" "$tmp/vscode/syntaxes"
"$grammars" check || exit 1
"$grammars" write "$tmp" || exit 1
failed=0
for f in vim/syntax/mml.vim vscode/syntaxes/mml.tmLanguage.json; do
  if ! diff -u "$src/editors/$f" "$tmp/$f"; then
    echo "FAIL editors/$f is not what mml_grammars writes now:" \
      "\`cmake --build BUILD --target grammars\` writes it"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "grammars: as the command table makes them"
exit $failed
