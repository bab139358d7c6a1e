#!/usr/bin/env bash
# The packages that cpack makes from the install rules. The .deb is named mml2voz at the
# project's version, holds the program in usr/bin and the manual page in usr/share/man/man1, and
# depends on nothing where the program is linked statically (else on what dpkg-shlibdeps finds,
# which names libc6); the .tar.gz holds the same program and page under bin and share/man/man1.
# The program taken out of the .deb converts the example song to the very bytes, output file and
# messages, that the built program gives. Everything happens in a temporary folder.
# With the language server (LSP_PROGRAM and LSP_PAGE), both packages also hold it in bin,
# without its symbol table, and its page compressed as Debian wants it (gzip at the highest
# level, with neither name nor time), and the packaged server answers a session.
# Exits 77 (skipped) where cpack or dpkg-deb is missing, and, for a program that loads shared
# libraries, where the file utility or dpkg-shlibdeps is, which work out its dependencies.
# Usage: package_check.sh CPACK BUILD_DIR CONFIG PROGRAM MANUAL_PAGE SONG VERSION LINK
#                         [LSP_PROGRAM LSP_PAGE]
# LINK is how the programs are linked: static-pie, static-runtime or plain.
set -u
cpack=$1 build=$2 config=$3 built=$4 page=$5 song=$6 version=$7 link=$8
lsp_built=${9:-} lsp_page=${10:-}
need=(cpack dpkg-deb)
[ "$link" = static-pie ] || need+=(file dpkg-shlibdeps)
for t in "${need[@]}"; do
  [ "$t" = cpack ] && t=$cpack
  command -v "$t" >/dev/null || { echo "$t is missing: skipped"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shopt -s nullglob

if ! "$cpack" --config "$build/CPackConfig.cmake" -C "$config" -G "DEB;TGZ" -B "$tmp/pkg" \
  >"$tmp/cpack.log" 2>&1; then
  echo "FAIL cpack:"
  cat "$tmp/cpack.log"
  exit 1
fi
debs=("$tmp"/pkg/*.deb)
tgzs=("$tmp"/pkg/*.tar.gz)
if [ ${#debs[@]} -ne 1 ] || [ ${#tgzs[@]} -ne 1 ]; then
  echo "FAIL cpack made ${#debs[@]} .deb and ${#tgzs[@]} .tar.gz files, not one of each"
  exit 1
fi
deb=${debs[0]}
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

# The .deb: its fields and its files.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mml2voz ] || fail ".deb Package: '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail ".deb Version: '$(field Version)', expected $version"
depends=$(field Depends)
if [ "$link" = static-pie ]; then
  [ -z "$depends" ] || fail ".deb of a static program depends on '$depends'"
else
  [[ $depends == *libc6* ]] || fail ".deb of a program linked $link depends on '$depends'"
fi
dpkg-deb -x "$deb" "$tmp/deb" || fail "dpkg-deb -x"
prog=$tmp/deb/usr/bin/mml2voz
[ -f "$prog" ] && [ -x "$prog" ] || fail ".deb has no program at usr/bin/mml2voz"
cmp -s "$page" "$tmp/deb/usr/share/man/man1/mml2voz.1" ||
  fail ".deb has no copy of the manual page at usr/share/man/man1/mml2voz.1"

# The server's page, compressed at the highest level (the flags byte), with no file name (the
# flag bit 3) and no time (bytes 4 to 7) in the header, which would change the bytes.
page_ok() {
  [ -f "$1" ] && gzip -dc "$1" 2>/dev/null | cmp -s "$lsp_page" - &&
    [ "$(od -An -tx1 -j3 -N6 "$1" | tr -d ' ')" = 000000000002 ]
}
# No symbol table: `readelf -S` lists no .symtab section.
stripped() { ! readelf -S "$1" 2>/dev/null | grep -q '\.symtab'; }
if [ -n "$lsp_page" ]; then
  server=$tmp/deb/usr/bin/mml2voz-lsp
  if [ ! -x "$server" ]; then
    fail ".deb has no program at usr/bin/mml2voz-lsp"
  elif ! stripped "$server"; then
    fail ".deb holds usr/bin/mml2voz-lsp with its symbol table"
  fi
  page_ok "$tmp/deb/usr/share/man/man1/mml2voz-lsp.1.gz" ||
    fail ".deb has no page compressed as Debian wants it at usr/share/man/man1/mml2voz-lsp.1.gz"
fi

# The .tar.gz: the same program and page under one top folder.
mkdir "$tmp/tgz"
tar -xzf "${tgzs[0]}" -C "$tmp/tgz" || fail "tar -x"
tops=("$tmp"/tgz/*/)
if [ ${#tops[@]} -ne 1 ]; then
  fail ".tar.gz has ${#tops[@]} top folders, not one"
else
  cmp -s "$prog" "${tops[0]}bin/mml2voz" || fail ".tar.gz has not the .deb's program at bin/mml2voz"
  cmp -s "$page" "${tops[0]}share/man/man1/mml2voz.1" ||
    fail ".tar.gz has no copy of the manual page at share/man/man1/mml2voz.1"
  if [ -n "$lsp_page" ]; then
    cmp -s "$server" "${tops[0]}bin/mml2voz-lsp" ||
      fail ".tar.gz has not the .deb's server at bin/mml2voz-lsp"
    cmp -s "$tmp/deb/usr/share/man/man1/mml2voz-lsp.1.gz" "${tops[0]}share/man/man1/mml2voz-lsp.1.gz" ||
      fail ".tar.gz has not the .deb's page at share/man/man1/mml2voz-lsp.1.gz"
  fi
fi

# The packaged server answers initialize and shutdown, and ends with 0 on exit.
if [ $failed -eq 0 ] && [ -n "$lsp_page" ]; then
  msg() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
  { msg '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
    msg '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
    msg '{"jsonrpc":"2.0","method":"exit"}'; } | "$server" >"$tmp/lsp.out" 2>"$tmp/lsp.err"
  rc=$?
  { [ $rc -eq 0 ] && grep -q '"serverInfo":{"name":"mml2voz-lsp","version":"'"$version"'"}' "$tmp/lsp.out" &&
    grep -q '"id":2,"jsonrpc":"2.0","result":null' "$tmp/lsp.out" && [ ! -s "$tmp/lsp.err" ]; } ||
    fail "the packaged server: exit $rc, $(cat "$tmp/lsp.out" "$tmp/lsp.err")"
  [ "$("$server" --help)" = "$("$lsp_built" --help)" ] ||
    fail "the packaged server's --help differs from the built one's"
fi

# The packaged program converts the example as the built one does, each in a folder of its own
# and run as "mml2voz".
if [ $failed -eq 0 ]; then
  mkdir "$tmp/bin"
  ln -s "$built" "$tmp/bin/mml2voz"
  for p in built packaged; do
    mkdir -p "$tmp/run/$p" "$tmp/out/$p"
    dir=$tmp/bin
    [ $p = packaged ] && dir=$(dirname "$prog")
    (cd "$tmp/run/$p" &&
      PATH="$dir:$PATH" mml2voz "$song" >"$tmp/out/$p/stdout" 2>"$tmp/out/$p/stderr")
    echo $? >"$tmp/out/$p/status"
  done
  [ "$(cat "$tmp/out/built/status")" = 0 ] && [ -s "$tmp/run/built/VOZMML-0.asm" ] ||
    fail "the built program did not convert $song: exit $(cat "$tmp/out/built/status")"
  diff -r "$tmp/run/built" "$tmp/run/packaged" >/dev/null ||
    fail "the packaged program writes other files than the built one"
  diff -r "$tmp/out/built" "$tmp/out/packaged" >/dev/null ||
    fail "the packaged program exits or prints otherwise than the built one"
fi
[ $failed -eq 0 ] && echo "package: $(basename "$deb") and $(basename "${tgzs[0]}")${lsp_page:+, with the language server}"
exit $failed
