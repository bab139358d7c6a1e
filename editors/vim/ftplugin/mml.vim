" MML songs: a comment begins with '//' and runs to the line end. `:compiler mml2voz` makes
" :make convert the song (compiler/mml2voz.vim).
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal commentstring=//\ %s comments=://
let b:undo_ftplugin = 'setlocal commentstring< comments<'
