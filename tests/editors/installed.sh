# Sourced by the install and package tests: `vim_runtime ROOT [WHAT]` checks that ROOT (a prefix,
# or usr/ of a package) holds every Vim script of editors/vim, byte for byte and as a plain file
# of mode 644, under share/vim/vimfiles (Vim) and share/nvim/site (Neovim), and its Lua files
# under share/nvim/site alone; it names what is wrong, prefixed with WHAT, and returns 1 then.
# Needs $src, the source folder.
vim_runtime() {
  local root=$1 what=${2:+$2 } f d ok=0
  while IFS= read -r f; do
    for d in share/vim/vimfiles share/nvim/site; do
      if ! cmp -s "$src/editors/vim/$f" "$root/$d/$f" || [ -L "$root/$d/$f" ] ||
        [ "$(stat -c %a "$root/$d/$f")" != 644 ]; then
        echo "FAIL ${what}no copy of editors/vim/$f at $d/$f, a plain file of mode 644"
        ok=1
      fi
    done
  done < <(cd "$src/editors/vim" && find . -name '*.vim' -type f | sed 's|^\./||' | sort)
  # The Lua files are Neovim's alone.
  while IFS= read -r f; do
    if ! cmp -s "$src/editors/vim/$f" "$root/share/nvim/site/$f" ||
      [ -L "$root/share/nvim/site/$f" ] || [ "$(stat -c %a "$root/share/nvim/site/$f")" != 644 ]; then
      echo "FAIL ${what}no copy of editors/vim/$f at share/nvim/site/$f, a plain file of mode 644"
      ok=1
    fi
    [ ! -e "$root/share/vim/vimfiles/$f" ] || {
      echo "FAIL ${what}Neovim's editors/vim/$f at share/vim/vimfiles/$f"
      ok=1
    }
  done < <(cd "$src/editors/vim" && find . -name '*.lua' -type f | sed 's|^\./||' | sort)
  return $ok
}
