" Runs :make on $MML_SONG with `:compiler mml2voz` from the runtime folder $MML_RUNTIME
" ($MML_MAKEPRG, when set, as g:mml2voz_makeprg) and writes to $MML_OUT every quickfix entry as
" "FILE|LINE|COL|TYPE|TEXT|VALID" (a line break in the text as \n), a line "--", and then for
" :cfirst and each :cnext the "FILE|LINE|COL" where it lands.
set encoding=utf-8
let &runtimepath = $MML_RUNTIME . ',' . $VIMRUNTIME
filetype plugin on
execute 'edit' fnameescape($MML_SONG)
if exists('$MML_MAKEPRG')
  let g:mml2voz_makeprg = $MML_MAKEPRG
endif
compiler mml2voz
silent make!
let s:out = []
for s:e in getqflist()
  call add(s:out, join([s:e.bufnr ? bufname(s:e.bufnr) : '', s:e.lnum, s:e.col, s:e.type,
        \ substitute(s:e.text, "\n", '\\n', 'g'), s:e.valid], '|'))
endfor
call add(s:out, '--')
for s:i in range(len(getqflist()))
  silent! execute s:i == 0 ? 'cfirst' : 'cnext'
  call add(s:out, bufname('%') . '|' . line('.') . '|' . col('.'))
endfor
call writefile(s:out, $MML_OUT)
qall!
