#!/usr/bin/env bash
# The packages that cpack makes from the install rules. The .deb is named mml2voz at the
# project's version, has a Maintainer with a mail address, depends on nothing where the program
# is linked statically (else on what dpkg-shlibdeps finds, which names libc6), and holds in usr/:
# the program, stripped; the manual page and the changelog compressed with gzip -9n (no name, no
# time, the most compression); the machine-readable copyright file with LICENSE's holder and
# terms; the bash completion; and, for a static program only, lintian's override of what it
# takes for a shared library. lintian, where it is installed, finds no error and no warning. The
# .tar.gz holds the same files under one top folder, all but the override. The program taken
# out of the .deb converts the example song to the very bytes, output file and messages, that
# the built program gives. With LSP_PROGRAM (the built server), the packages also hold the
# language server in usr/bin, stripped, and its manual page compressed in the same way, the
# override names it too, and the packaged server answers a session as the built one does.
# With PLAYER set in the environment (the built player), the packages also hold the player in
# usr/bin, stripped, and its manual page compressed, the .deb depends on the C library's
# package and recommends SDL2's, and
# the packaged player renders the example song into the very WAV bytes of the built one.
# Everything happens in a temporary folder.
# Exits 77 (skipped) where cpack or dpkg-deb is missing, and, for a program that loads shared
# libraries, where the file utility or dpkg-shlibdeps is, which work out its dependencies.
# Both hold the runtime files of Vim and Neovim, copies of editors/vim, in share/vim/vimfiles and
# share/nvim/site, as plain files.
# Usage: package_check.sh CPACK BUILD_DIR CONFIG PROGRAM SOURCE_DIR VERSION LINK [LSP_PROGRAM]
# LINK is how the programs are linked: static-pie, static-runtime or plain.
set -u
cpack=$1 build=$2 config=$3 built=$4 src=$5 version=$6 link=$7 lsp_built=${8:-}
. "$(dirname "$0")/editors/installed.sh"
need=(cpack dpkg-deb)
player_built=${PLAYER:-}
[ "$link" = static-pie ] && [ -z "$player_built" ] || need+=(file dpkg-shlibdeps)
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

# The .deb: its fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mml2voz ] || fail ".deb Package: '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail ".deb Version: '$(field Version)', expected $version"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\>$ ]] ||
  fail ".deb Maintainer: '$(field Maintainer)', not a name and a mail address"
depends=$(field Depends)
if [ -n "$player_built" ]; then
  # The player links the C library alone and loads SDL2 to play.
  [[ $depends == *libc6* ]] && [[ $depends != *libsdl2* ]] ||
    fail ".deb with the player depends on '$depends'"
  [ "$(field Recommends)" = libsdl2-2.0-0 ] ||
    fail ".deb with the player recommends '$(field Recommends)'"
elif [ "$link" = static-pie ]; then
  [ -z "$depends" ] || fail ".deb of a static program depends on '$depends'"
else
  [[ $depends == *libc6* ]] || fail ".deb of a program linked $link depends on '$depends'"
fi

# Its files, each against its source.
dpkg-deb -x "$deb" "$tmp/deb" || fail "dpkg-deb -x"
usr=$tmp/deb/usr
prog=$usr/bin/mml2voz
server=$usr/bin/mml2voz-lsp
player=$usr/bin/mml2voz-play
programs=("$prog")
[ -n "$lsp_built" ] && programs+=("$server")
[ -n "$player_built" ] && programs+=("$player")
for p in "${programs[@]}"; do
  [ -f "$p" ] && [ -x "$p" ] || fail ".deb has no program at usr/bin/${p##*/}"
  if [ -f "$p" ] && command -v readelf >/dev/null; then
    readelf -S "$p" | grep -q '\.symtab' && fail ".deb's ${p##*/} is not stripped"
  fi
done
# gzip -9n: no name (flag 0x08), no time (bytes 4 to 7), the most compression (extra flag 2).
compressed() { # FILE SOURCE WHAT
  if [ ! -f "$1" ]; then
    fail ".deb has no $3"
    return
  fi
  cmp -s <(gzip -dc "$1") "$2" || fail ".deb's $3 is not $2"
  local head
  head=$(od -An -tx1 -N10 "$1" | tr -d ' \n')
  [[ $head =~ ^1f8b08([0-9a-f]{2})0000000002[0-9a-f]{2}$ ]] && (((0x${BASH_REMATCH[1]} & 8) == 0)) ||
    fail ".deb's $3 is not compressed with gzip -9n (header $head)"
}
compressed "$usr/share/man/man1/mml2voz.1.gz" "$src/doc/mml2voz.1" "manual page"
[ -n "$lsp_built" ] &&
  compressed "$usr/share/man/man1/mml2voz-lsp.1.gz" "$src/doc/mml2voz-lsp.1" "server's manual page"
[ -n "$player_built" ] &&
  compressed "$usr/share/man/man1/mml2voz-play.1.gz" "$src/doc/mml2voz-play.1" "player's manual page"
compressed "$usr/share/doc/mml2voz/changelog.gz" "$src/doc/changelog" "changelog"
[ "$(head -n 1 "$src/doc/changelog")" = "mml2voz ($version) unstable; urgency=medium" ] ||
  fail "the changelog's last entry is not that of version $version"
copyright=$usr/share/doc/mml2voz/copyright
holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
terms=$(sed '1,/^Copyright (c)/d' "$src/LICENSE" | sed '/./,$!d' | sed 's/^$/./; s/^/ /')
if [ ! -f "$copyright" ]; then
  fail ".deb has no usr/share/doc/mml2voz/copyright"
else
  head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail ".deb's copyright file is not in the machine-readable format"
  grep -qx "Copyright: $holder" "$copyright" && grep -qx 'License: Expat' "$copyright" ||
    fail ".deb's copyright file names not '$holder' under the MIT licence"
  [ -n "$terms" ] && [[ $(cat "$copyright") == *"$terms" ]] ||
    fail ".deb's copyright file does not end with the terms of LICENSE"
fi
cmp -s "$src/editors/bash-completion/mml2voz" "$usr/share/bash-completion/completions/mml2voz" ||
  fail ".deb has no copy of the bash completion at usr/share/bash-completion/completions/mml2voz"
vim_runtime "$usr" .deb: || failed=1
override=$usr/share/lintian/overrides/mml2voz
if [ "$link" = static-pie ]; then
  for p in "$prog" ${lsp_built:+"$server"}; do
    grep -qx "mml2voz: shared-library-lacks-prerequisites \\[usr/bin/${p##*/}\\]" "$override" ||
      fail ".deb of a static program has no override for ${p##*/}"
  done
  grep -q '^# ' "$override" || fail ".deb of a static program has no override with its reason"
else
  [ ! -e "$override" ] || fail ".deb of a program linked $link has a lintian override"
fi
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 ||
    { fail "lintian:"; grep -v 'root privileges' "$tmp/lintian.log"; }
else
  echo "lintian is missing: the .deb is not linted"
fi

# The .tar.gz: the same files under one top folder, but for the override of lintian.
mkdir "$tmp/tgz"
tar -xzf "${tgzs[0]}" -C "$tmp/tgz" || fail "tar -x"
tops=("$tmp"/tgz/*/)
if [ ${#tops[@]} -ne 1 ]; then
  fail ".tar.gz has ${#tops[@]} top folders, not one"
else
  diff -r -x lintian "$usr" "${tops[0]}" >/dev/null ||
    fail ".tar.gz does not hold the .deb's files: $(diff -rq -x lintian "$usr" "${tops[0]}")"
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
      PATH="$dir:$PATH" mml2voz "$src/examples/song.mml" >"$tmp/out/$p/stdout" \
        2>"$tmp/out/$p/stderr")
    echo $? >"$tmp/out/$p/status"
  done
  [ "$(cat "$tmp/out/built/status")" = 0 ] && [ -s "$tmp/run/built/VOZMML-0.asm" ] ||
    fail "the built program did not convert the example song: exit $(cat "$tmp/out/built/status")"
  diff -r "$tmp/run/built" "$tmp/run/packaged" >/dev/null ||
    fail "the packaged program writes other files than the built one"
  diff -r "$tmp/out/built" "$tmp/out/packaged" >/dev/null ||
    fail "the packaged program exits or prints otherwise than the built one"
fi
# The packaged server answers initialize and shutdown, ends with 0 on exit, and says what the
# built one says.
if [ $failed -eq 0 ] && [ -n "$lsp_built" ]; then
  msg() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
  { msg '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
    msg '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
    msg '{"jsonrpc":"2.0","method":"exit"}'; } | "$server" >"$tmp/lsp.out" 2>"$tmp/lsp.err"
  rc=$?
  { [ $rc -eq 0 ] && [ ! -s "$tmp/lsp.err" ] &&
    grep -qF '"serverInfo":{"name":"mml2voz-lsp","version":"'"$version"'"}' "$tmp/lsp.out" &&
    grep -qF '"id":2,"jsonrpc":"2.0","result":null' "$tmp/lsp.out"; } ||
    fail "the packaged server: exit $rc, $(cat "$tmp/lsp.out" "$tmp/lsp.err")"
  [ "$("$server" --help)" = "$("$lsp_built" --help)" ] ||
    fail "the packaged server's --help differs from the built one's"
fi
# The packaged player renders the example song as the built one does.
if [ $failed -eq 0 ] && [ -n "$player_built" ]; then
  "$player" "$src/examples/song.mml" -o "$tmp/packaged.wav" && "$player_built" "$src/examples/song.mml" -o "$tmp/built.wav" &&
    cmp -s "$tmp/packaged.wav" "$tmp/built.wav" || fail "the packaged player renders otherwise than the built one"
fi
[ $failed -eq 0 ] && echo "package: $(basename "$deb") and $(basename "${tgzs[0]}")${lsp_built:+, with the language server}${player_built:+, with the player}"
exit $failed
