#!/usr/bin/env bash
# `cmake --install` into a fresh prefix puts the program, the manual page (compressed), the bash
# completion, the copyright file, the changelog and the runtime files of Vim and Neovim where a
# user, the editors and their tools look for them, and nothing that only the .deb carries; the
# installed program runs. With `lsp`, the same for the language server: its program, which
# runs, and its manual page (compressed); with PLAYER set in the environment, the same for the
# player.
# Usage: install_check.sh CMAKE BUILD_DIR CONFIG SOURCE_DIR [lsp]
set -u
cmake=$1 build=$2 config=$3 src=$4 lsp=${5:-}
. "$(dirname "$0")/editors/installed.sh"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --config "$config" --prefix "$prefix" >/dev/null || {
  echo "FAIL cmake --install"
  exit 1
}
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}
[ -x "$prefix/bin/mml2voz" ] || fail "no program at bin/mml2voz"
cmp -s "$src/doc/mml2voz.1" <(gzip -dc "$prefix/share/man/man1/mml2voz.1.gz" 2>/dev/null) ||
  fail "no manual page at share/man/man1/mml2voz.1.gz"
cmp -s "$src/editors/bash-completion/mml2voz" "$prefix/share/bash-completion/completions/mml2voz" ||
  fail "no bash completion at share/bash-completion/completions/mml2voz"
[ -s "$prefix/share/doc/mml2voz/copyright" ] || fail "no copyright file at share/doc/mml2voz"
cmp -s "$src/doc/changelog" <(gzip -dc "$prefix/share/doc/mml2voz/changelog.gz" 2>/dev/null) ||
  fail "no changelog at share/doc/mml2voz/changelog.gz"
[ ! -e "$prefix/share/lintian" ] || fail "lintian's override installed outside the .deb"
vim_runtime "$prefix" || failed=1
if [ -n "$lsp" ]; then
  [[ $("$prefix/bin/mml2voz-lsp" --version 2>&1) == "mml2voz-lsp "* ]] ||
    fail "no language server at bin/mml2voz-lsp that runs"
  cmp -s "$src/doc/mml2voz-lsp.1" <(gzip -dc "$prefix/share/man/man1/mml2voz-lsp.1.gz" 2>/dev/null) ||
    fail "no manual page at share/man/man1/mml2voz-lsp.1.gz"
fi
if [ -n "${PLAYER:-}" ]; then
  [[ $("$prefix/bin/mml2voz-play" --version 2>&1) == "mml2voz-play "* ]] ||
    fail "no player at bin/mml2voz-play that runs"
  cmp -s "$src/doc/mml2voz-play.1" <(gzip -dc "$prefix/share/man/man1/mml2voz-play.1.gz" 2>/dev/null) ||
    fail "no manual page at share/man/man1/mml2voz-play.1.gz"
fi
if [ $failed -eq 0 ]; then
  # Without arguments the program prints its usage and exits 1.
  "$prefix/bin/mml2voz" >"$prefix/usage" 2>&1
  rc=$?
  { [ $rc -eq 1 ] && grep -q 'Usage: ' "$prefix/usage"; } || fail "installed program: exit $rc"
fi
[ $failed -eq 0 ] &&
  echo "install: bin, share/man, share/bash-completion, share/doc/mml2voz, share/vim and share/nvim"
exit $failed
