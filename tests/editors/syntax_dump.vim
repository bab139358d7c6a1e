" Writes the syntax group of every character of a song, as Vim or Neovim colours it with the
" runtime files of editors/vim: "LINE:COL GROUP" (COL in bytes; "(none)" for no group), one
" line per character, into $MML_OUT. The song is read byte for byte: a CR stands in its line.
" Run with `vim -N -u NONE -i NONE -es` or `nvim --headless -u NONE -i NONE`, $MML_RUNTIME being
" the runtime folder and $MML_SONG the song (a file ending in .mml, so that ftdetect names it).
set encoding=utf-8
set fileformats=unix fileencodings=utf-8 nofixendofline
let &runtimepath = $MML_RUNTIME . ',' . $VIMRUNTIME
filetype on
syntax on
execute 'edit' fnameescape($MML_SONG)
let s:out = []
if &filetype !=# 'mml' || get(b:, 'current_syntax', '') !=# 'mml'
  call add(s:out, 'filetype "' . &filetype . '", syntax "' . get(b:, 'current_syntax', '') . '"')
endif
for s:lnum in range(1, line('$'))
  let s:text = getline(s:lnum)
  let s:col = 1
  while s:col <= len(s:text)
    let s:name = synIDattr(synID(s:lnum, s:col, 0), 'name')
    call add(s:out, s:lnum . ':' . s:col . ' ' . (s:name ==# '' ? '(none)' : s:name))
    let s:col += len(strcharpart(s:text[s:col - 1 :], 0, 1))
  endwhile
endfor
call writefile(s:out, $MML_OUT)
qall!
