" MML songs: a comment begins with '//' and runs to the line end. `:compiler mml2voz` makes
" :make convert the song (compiler/mml2voz.vim). :MmlPlay plays the song with mml2voz-play,
" :MmlPlay! from the cursor, :[range]MmlPlay the time of those lines in every track; :MmlStop
" stops it (autoload/mml2voz.vim).
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal commentstring=//\ %s comments=://
command! -buffer -bang -range=% MmlPlay
      \ call mml2voz#play(<bang>0, <line1>, <line2>, <range> > 0)
command! -buffer MmlStop call mml2voz#stop()
let b:undo_ftplugin = 'setlocal commentstring< comments<'
      \ . ' | silent! delcommand -buffer MmlPlay | silent! delcommand -buffer MmlStop'
