#!/usr/bin/env bash
# `cmake --install` into a fresh prefix puts the program, the manual page and the runtime files
# of Vim and Neovim where a user and the editors look for them, and the installed program runs.
# Usage: install_check.sh CMAKE BUILD_DIR CONFIG SOURCE_DIR
set -u
cmake=$1 build=$2 config=$3 src=$4
page=$src/doc/mml2voz.1
. "$(dirname "$0")/editors/installed.sh"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --config "$config" --prefix "$prefix" >/dev/null || {
  echo "FAIL cmake --install"
  exit 1
}
failed=0
[ -x "$prefix/bin/mml2voz" ] || { echo "FAIL no program at bin/mml2voz"; failed=1; }
cmp -s "$page" "$prefix/share/man/man1/mml2voz.1" ||
  { echo "FAIL no copy of the manual page at share/man/man1/mml2voz.1"; failed=1; }
vim_runtime "$prefix" || failed=1
if [ $failed -eq 0 ]; then
  # Without arguments the program prints its usage and exits 1.
  "$prefix/bin/mml2voz" >"$prefix/usage" 2>&1
  rc=$?
  { [ $rc -eq 1 ] && grep -q 'Usage: ' "$prefix/usage"; } ||
    { echo "FAIL installed program: exit $rc"; failed=1; }
fi
[ $failed -eq 0 ] &&
  echo "install: bin/mml2voz, share/man/man1/mml2voz.1, share/vim/vimfiles and share/nvim/site"
exit $failed
