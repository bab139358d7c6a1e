#!/usr/bin/env bash
# Neovim (0.7 or later, headless) as the client of the language server: runs lsp_nvim_test.lua
# on a song with warnings, against what the real program writes with -w for it.
# Exits 77 (skipped) where nvim is missing or older than 0.7.
# Usage: lsp_nvim_check.sh SERVER MML2VOZ SOURCE_DIR
set -u
server=$(realpath "$1") program=$(realpath "$2") src=$(realpath "$3")
command -v nvim >/dev/null || { echo "nvim is missing: skipped"; exit 77; }
if ! nvim --headless -u NONE -c 'if has("nvim-0.7") | qall! | else | cquit! | endif' >/dev/null 2>&1; then
  echo "nvim is older than 0.7: skipped"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# CR LF lines; before the commands, characters of 4 and 2 bytes (2 and 1 UTF-16 units).
printf '// \xf0\x9d\x84\x9e intro\r\nt150 l8 \xc3\xa9\xf0\x9d\x84\x9e v40 c4 n d;\r\n\xe2\x82\xac o c. \r\ne;\r\n' \
  >"$tmp/song.mml"
(cd "$tmp" && "$program" song.mml -w -q -o /dev/null 2>expected)
# Neovim's own state and files stay in the scratch folder.
HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state \
  XDG_CACHE_HOME=$tmp/cache MML2VOZ_LSP=$server SONG=$tmp/song.mml EXPECTED=$tmp/expected \
  timeout 120 nvim --headless -u NONE -i NONE -n \
  --cmd "set runtimepath^=$src/editors/vim" -c "luafile $src/tests/lsp_nvim_test.lua" </dev/null
