#!/usr/bin/env bash
# `cmake --install` into a fresh prefix puts the program and the manual page where a user
# looks for them, and the installed program runs; with LSP_PAGE, the same for the language
# server, whose page is installed compressed.
# Usage: install_check.sh CMAKE BUILD_DIR CONFIG MANUAL_PAGE [LSP_PAGE]
set -u
cmake=$1 build=$2 config=$3 page=$4 lsp_page=${5:-}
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
if [ $failed -eq 0 ]; then
  # Without arguments the program prints its usage and exits 1.
  "$prefix/bin/mml2voz" >"$prefix/usage" 2>&1
  rc=$?
  { [ $rc -eq 1 ] && grep -q 'Usage: ' "$prefix/usage"; } ||
    { echo "FAIL installed program: exit $rc"; failed=1; }
fi
if [ -n "$lsp_page" ]; then
  if [ ! -x "$prefix/bin/mml2voz-lsp" ]; then
    echo "FAIL no program at bin/mml2voz-lsp"
    failed=1
  elif [[ $("$prefix/bin/mml2voz-lsp" --version) != "mml2voz-lsp "* ]]; then
    echo "FAIL installed server: $("$prefix/bin/mml2voz-lsp" --version 2>&1)"
    failed=1
  fi
  gzip -dc "$prefix/share/man/man1/mml2voz-lsp.1.gz" 2>/dev/null | cmp -s "$lsp_page" - ||
    { echo "FAIL no compressed copy of the manual page at share/man/man1/mml2voz-lsp.1.gz"; failed=1; }
fi
[ $failed -eq 0 ] && echo "install: bin/mml2voz and share/man/man1/mml2voz.1${lsp_page:+, bin/mml2voz-lsp and share/man/man1/mml2voz-lsp.1.gz}"
exit $failed
