" Vim compiler file: mml2voz, which converts MML songs into assembler source.
"
" :make converts the song into the .asm file beside it with -q -W, so that a song with warnings
" fails and keeps its old output, and fills the quickfix list with what went wrong:
"   FILE:LINE:COL: warning: TEXT [KIND]
"                                   type w (with -w), and type e in its -W form "error:"; the
"                                   text ends with the warning's kind, which --no-warn takes;
"   FILE:LINE:COL: note: TEXT [KIND]
"                                   behind the last warning of a kind that is shown: joined to
"                                   the entry before it;
"   FILE:LINE:COL: note: this line ends with CR LF...
"                                   the first CR LF pair of the song: an entry of type i, the
"                                   whole line its text;
"   mml2voz: FILE: REASON           a file that could not be read or written: an entry of type E
"                                   for that file (for "standard output", one without a file);
"   mml2voz: warning: TEXT          the command line's own warnings and, under -W, errors:
"                                   entries without a file.
" The banner, the messages and the last line that counts the warnings are left out. Columns
" count bytes, as the converter and Vim do, so :cnext lands on the very byte. File names may be
" Windows paths (C:\songs\tune.mml): a drive letter's colon is part of the name.
"
" let g:mml2voz_makeprg = 'make' (say) runs something else that prints these lines.

if exists('current_compiler')
  finish
endif
let current_compiler = 'mml2voz'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

execute 'CompilerSet makeprg=' .
      \ escape(get(g:, 'mml2voz_makeprg', 'mml2voz %:S -q -W -o %:r:S.asm'), ' \|"')

" The program's name as it was run: a path may stand before it, and ".exe" behind it.
let s:prog = '%.%#mml2voz%\S%#: '
let s:formats = [
      \ '%-G%f: %\d%\+ warning%.%#',
      \ '%W%f:%l:%c: %tarning: %m',
      \ '%E%f:%l:%c: %trror: %m',
      \ '%+I%f:%l:%c: note: this line ends with CR LF%.%#',
      \ '%C%f:%l:%c: note: %m',
      \ '%W' . s:prog . '%tarning: %m',
      \ '%E' . s:prog . '%trror: %m',
      \ '%-G' . s:prog . 'Can''t %.%#',
      \ '%-GCan''t %.%#',
      \ '%+E' . s:prog . 'standard output: %.%#',
      \ '%E' . s:prog . '%f: %m',
      \ '%-G%.%#',
      \ ]
execute 'CompilerSet errorformat=' . escape(join(s:formats, ','), ' \|"')
unlet s:prog s:formats

let &cpo = s:cpo_save
unlet s:cpo_save
