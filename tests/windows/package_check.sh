#!/usr/bin/env bash
# The .zip that cpack makes of the Windows program: one top folder mml2voz-VERSION-win64 that
# holds mml2voz.exe and, as text files with CR LF line ends, the Windows README as README.txt,
# LICENSE.txt and the manual page formatted as mml2voz.txt. The program carries its version
# information (win_tool reads it as Windows shows it) and imports system DLLs alone; taken out of
# the .zip it runs in a Wine prefix made for this test alone, where nothing else is installed,
# and converts the example song to the very bytes and messages of the built program; the batch
# files of the README do what it says of them there. With PLAYER set in the environment (the
# built player), the .zip holds mml2voz-play.exe and its manual page as mml2voz-play.txt too;
# the player imports system DLLs alone (winmm among them) and, taken out of the .zip, renders the
# example song into the built one's WAV bytes. With LANGUAGE_SERVER set (the built language
# server), it holds mml2voz-lsp.exe and its manual page as mml2voz-lsp.txt too; the server
# imports system DLLs alone and, taken out of the .zip, answers a short session as the built one
# does. Each program carries its version information.
# Exits 77 (skipped) where cpack is missing.
# Usage: package_check.sh CPACK BUILD_DIR CONFIG PROGRAM SOURCE_DIR VERSION EMULATOR WIN_TOOL
#        [OBJDUMP]
set -u
cpack=$1 build=$2 config=$3 built=$4 src=$5 version=$6 emulator=$7 win_tool=$8 objdump=${9:-}
command -v "$cpack" >/dev/null || { echo "cpack is missing: skipped"; exit 77; }
tmp=$(mktemp -d)
prefix=$tmp/prefix
server=$(dirname "$emulator")/wineserver
[ -x "$server" ] || server=wineserver
trap 'WINEPREFIX=$prefix "$server" -k 2>/dev/null; rm -rf "$tmp"' EXIT
shopt -s nullglob
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -C "$config" -G ZIP -B "$tmp/pkg" \
  >"$tmp/cpack.log" 2>&1; then
  echo "FAIL cpack:"
  cat "$tmp/cpack.log"
  exit 1
fi
zips=("$tmp"/pkg/*.zip)
[ ${#zips[@]} = 1 ] || { echo "FAIL cpack made ${#zips[@]} .zip files, not one"; exit 1; }
[ "$(basename "${zips[0]}")" = "mml2voz-$version-win64.zip" ] || fail "the .zip is named $(basename "${zips[0]}")"
mkdir "$tmp/zip"
(cd "$tmp/zip" && cmake -E tar xf "${zips[0]}") || fail "the .zip cannot be unpacked"
top=$tmp/zip/mml2voz-$version-win64
files=$(cd "$top" 2>/dev/null && find . -type f | sort | tr '\n' ' ')
expected="./LICENSE.txt ./README.txt ./mml2voz.exe ./mml2voz.txt "
player_built=${PLAYER:-}
language_server_built=${LANGUAGE_SERVER:-}
[ -n "$language_server_built" ] && expected+="./mml2voz-lsp.exe ./mml2voz-lsp.txt "
[ -n "$player_built" ] && expected+="./mml2voz-play.exe ./mml2voz-play.txt "
expected=$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')
[ "$files" = "$expected" ] ||
  fail "the .zip holds: $files"

# Text files with CR LF line ends: the Windows README and the licence as they stand, the manual
# page as plain text.
crlf() { perl -pe 's/\n/\r\n/' "$1"; }
cmp -s <(crlf "$src/doc/windows-readme.txt") "$top/README.txt" ||
  fail "README.txt is not doc/windows-readme.txt with CR LF"
cmp -s <(crlf "$src/LICENSE") "$top/LICENSE.txt" || fail "LICENSE.txt is not LICENSE with CR LF"
grep -q $'^SYNOPSIS\r$' "$top/mml2voz.txt" && ! grep -q $'[^\r]$' "$top/mml2voz.txt" &&
  ! grep -q $'\b' "$top/mml2voz.txt" || fail "mml2voz.txt is not the manual page as plain CR LF text"
[ -z "$language_server_built" ] || {
  grep -q $'^SYNOPSIS\r$' "$top/mml2voz-lsp.txt" && ! grep -q $'[^\r]$' "$top/mml2voz-lsp.txt" &&
    ! grep -q $'\b' "$top/mml2voz-lsp.txt"
} || fail "mml2voz-lsp.txt is not the server's manual page as plain CR LF text"

[ -z "$player_built" ] || { grep -q $'^SYNOPSIS\r$' "$top/mml2voz-play.txt" && ! grep -q $'[^\r]$' "$top/mml2voz-play.txt"; } ||
  fail "mml2voz-play.txt is not the player's manual page as plain CR LF text"

# Only system DLLs: kernel32 and the C runtime that every Windows has (and its sound, winmm,
# for the player).
if [ -n "$objdump" ] && [ -x "$objdump" ]; then
  for exe in mml2voz.exe ${language_server_built:+mml2voz-lsp.exe} ${player_built:+mml2voz-play.exe}; do
    dlls=$("$objdump" -p "$top/$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
    for dll in $dlls; do
      case $dll in
        kernel32.dll | msvcrt.dll | advapi32.dll | ntdll.dll | shell32.dll | user32.dll) ;;
        winmm.dll) [ "$exe" = mml2voz-play.exe ] || fail "$exe imports $dll" ;;
        *) fail "$exe imports $dll, which Windows does not bring" ;;
      esac
    done
  done
else
  echo "no objdump for Windows programs: the DLLs imported are not listed"
fi

# Run from the .zip in a prefix of its own, against the built program in the run's prefix.
WINEPREFIX=$prefix "$emulator" wineboot -i </dev/null >"$tmp/wineboot.log" 2>&1 ||
  { echo "FAIL wineboot:"; cat "$tmp/wineboot.log"; exit 1; }
for p in built packaged; do
  mkdir -p "$tmp/run/$p" "$tmp/out/$p"
  exe=$built pfx=$WINEPREFIX
  [ $p = packaged ] && exe=$top/mml2voz.exe pfx=$prefix
  (cd "$tmp/run/$p" && WINEPREFIX=$pfx "$emulator" "$exe" "$src/examples/song.mml" \
    >"$tmp/out/$p/stdout" 2>"$tmp/out/$p/stderr"; echo $? >"$tmp/out/$p/status")
done
[ "$(cat "$tmp/out/built/status")" = 0 ] && [ -s "$tmp/run/built/VOZMML-0.asm" ] ||
  fail "the built program did not convert the example: exit $(cat "$tmp/out/built/status")"
diff -r "$tmp/run/built" "$tmp/run/packaged" >/dev/null ||
  fail "the packaged program writes other files than the built one"
diff -r "$tmp/out/built" "$tmp/out/packaged" >/dev/null ||
  fail "the packaged program exits or prints otherwise than the built one: $(cat "$tmp/out/packaged/stderr")"
# The packaged server: initialize, a song opened, hover on its skipped letter, shutdown and exit.
if [ -n "$language_server_built" ]; then
  frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
  {
    frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
    frame '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///s.mml","languageId":"mml","version":1,"text":"c n;"}}}'
    frame '{"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///s.mml"},"position":{"line":0,"character":2}}}'
    frame '{"jsonrpc":"2.0","id":3,"method":"shutdown"}'
    frame '{"jsonrpc":"2.0","method":"exit"}'
  } >"$tmp/session"
  for p in built packaged; do
    exe=$language_server_built pfx=$WINEPREFIX
    [ $p = packaged ] && exe=$top/mml2voz-lsp.exe pfx=$prefix
    WINEPREFIX=$pfx "$emulator" "$exe" <"$tmp/session" >"$tmp/out/$p/lsp-stdout" \
      2>"$tmp/out/$p/lsp-stderr"
    echo $? >"$tmp/out/$p/lsp-status"
  done
  [ "$(cat "$tmp/out/built/lsp-status")" = 0 ] &&
    grep -q "warning: skipped letter 'n'" "$tmp/out/built/lsp-stdout" ||
    fail "the built server did not answer the session: exit $(cat "$tmp/out/built/lsp-status")"
  diff -r "$tmp/out/built" "$tmp/out/packaged" >/dev/null ||
    fail "the packaged server answers otherwise than the built one: $(cat "$tmp/out/packaged/lsp-stderr")"
fi

# The version information, as the file's properties show it: VERSION in four numbers and in
# words, and the program's names.
numbers=$version
while [ "$(tr -cd . <<<"$numbers" | wc -c)" -lt 3 ]; do numbers+=.0; done
for exe in mml2voz.exe ${language_server_built:+mml2voz-lsp.exe} ${player_built:+mml2voz-play.exe}; do
  "$emulator" "$win_tool" version "$top/$exe" >"$tmp/version.txt" 2>&1 ||
    fail "$exe has no version information: $(cat "$tmp/version.txt")"
  for line in "version $numbers" "ProductName: mml2voz" "FileVersion: $version" \
    "ProductVersion: $version" "OriginalFilename: $exe"; do
    grep -qxF "$line" "$tmp/version.txt" || fail "the version information of $exe lacks '$line'"
  done
done

# The batch files of the README, taken from it as they stand (indented by two blanks, ended by
# an empty line), run by the command prompt of the fresh prefix with the packaged program.
batch() {  # N: the README's Nth batch file, with its CR LF line ends
  awk -v n="$1" '/^  @echo off\r$/ { k++ } k == n && /^\r$/ { exit }
    k == n { sub(/^  /, ""); print }' "$top/README.txt"
}
windows_path() { echo "Z:${1//\//\\}"; }
mkdir -p "$tmp/bat/songs" "$tmp/bat/dropped"
batch 1 >"$tmp/bat/songs/convert.bat"
batch 2 >"$top/convert-dropped.bat"
printf 'c d e;\n' >"$tmp/bat/songs/one.mml"
printf 'f g;\n' >"$tmp/bat/songs/two songs.mml"
cp "$tmp/bat/songs/one.mml" "$tmp/bat/songs/two songs.mml" "$tmp/bat/dropped/"
for song in one "two songs"; do
  (cd "$tmp/run" && "$emulator" "$built" "$tmp/bat/songs/$song.mml" -q -o "$tmp/bat/$song.asm")
done
# convert.bat: every song of its folder into its .asm, with mml2voz on the PATH.
(cd "$tmp/bat/songs" && WINEPREFIX=$prefix WINEPATH=$(windows_path "$top") \
  "$emulator" cmd /c convert.bat >../out.txt 2>&1) || fail "convert.bat failed: $(cat "$tmp/bat/out.txt")"
for song in one "two songs"; do
  cmp -s "$tmp/bat/$song.asm" "$tmp/bat/songs/$song.asm" || fail "convert.bat did not convert '$song.mml'"
done
# ... and it fails on a song with a warning, whose old .asm stays.
printf 'c x;\n' >"$tmp/bat/songs/warned.mml"
echo old >"$tmp/bat/songs/warned.asm"
(cd "$tmp/bat/songs" && WINEPREFIX=$prefix WINEPATH=$(windows_path "$top") \
  "$emulator" cmd /c convert.bat >../out.txt 2>&1) && fail "convert.bat did not fail on a warning"
[ "$(cat "$tmp/bat/songs/warned.asm")" = old ] || fail "convert.bat replaced the old .asm of a failed song"
# convert-dropped.bat, beside the program: the songs dropped on it, each into the .asm beside
# it, from a folder of its own and without the program on the PATH.
(cd "$tmp/run" && WINEPREFIX=$prefix "$emulator" cmd /c "$(windows_path "$top/convert-dropped.bat")" \
  "$(windows_path "$tmp/bat/dropped/one.mml")" "$(windows_path "$tmp/bat/dropped/two songs.mml")" \
  </dev/null >"$tmp/bat/out.txt" 2>&1) || fail "convert-dropped.bat failed: $(cat "$tmp/bat/out.txt")"
for song in one "two songs"; do
  cmp -s "$tmp/bat/$song.asm" "$tmp/bat/dropped/$song.asm" ||
    fail "convert-dropped.bat did not convert '$song.mml' beside it"
done

# The packaged player renders the example song as the built one does.
if [ -n "$player_built" ]; then
  WINEPREFIX=$prefix "$emulator" "$top/mml2voz-play.exe" "$src/examples/song.mml" -o "$tmp/packaged.wav" &&
    "$emulator" "$player_built" "$src/examples/song.mml" -o "$tmp/built.wav" &&
    cmp -s "$tmp/packaged.wav" "$tmp/built.wav" || fail "the packaged player renders otherwise than the built one"
fi
[ $failed = 0 ] && echo "package: $(basename "${zips[0]}")${language_server_built:+, with the language server}${player_built:+, with the player}"
exit $failed
