" Drives :MmlPlay and :MmlStop on $MML_SONG from the runtime folder $MML_RUNTIME, with the player
" $MML_PLAYER: for each way of playing, waits until the player has ended and writes to $MML_OUT
" a line "CASE" and then what the player wrote (a fake player writes its arguments and the
" song it read); then starts one and stops it, and writes "stopped" when it ended at once; then
" starts two, one behind the other, and stops the second.
set encoding=utf-8
let &runtimepath = $MML_RUNTIME . ',' . $VIMRUNTIME
filetype plugin on
execute 'edit' fnameescape($MML_SONG)
let g:mml2voz_player = $MML_PLAYER
let s:out = []

function! s:wait() abort
  let l:waited = 0
  while mml2voz#playing() && l:waited < 5000
    sleep 10m
    let l:waited += 10
  endwhile
endfunction

function! s:case(name, command) abort
  call delete('played')
  execute a:command
  call s:wait()
  call add(s:out, a:name)
  let s:out += filereadable('played') ? readfile('played') : ['(nothing)']
endfunction

" An unsaved change is played too.
call setline(1, getline(1) . ' g')
call s:case('whole', 'MmlPlay')
call cursor(2, 3)
call s:case('cursor', 'MmlPlay!')
call s:case('range', '2,2MmlPlay')
call s:case('to the end', '2,$MmlPlay')
let b:mml2voz_play_options = ['-r']
call s:case('options', '1MmlPlay')
unlet b:mml2voz_play_options

let $MML_SLEEP = '1'
MmlPlay
sleep 200m
let s:started = mml2voz#playing()
MmlStop
sleep 200m
call add(s:out, s:started && !mml2voz#playing() ? 'stopped' : 'not stopped')

" A second :MmlPlay stops the first, whose end, coming later, leaves the second one playing,
" for :MmlStop to stop.
MmlPlay
sleep 100m
MmlPlay
sleep 300m
let s:started = mml2voz#playing()
MmlStop
sleep 200m
call add(s:out, s:started && !mml2voz#playing() ? 'stopped the second' : 'lost the second')
call writefile(s:out, $MML_OUT)
qall!
