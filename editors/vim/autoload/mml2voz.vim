" Playing the song of the buffer with mml2voz-play, for :MmlPlay and :MmlStop (ftplugin/mml.vim),
" in Vim and in Neovim. The player reads the buffer as it stands, unsaved changes included, on
" its standard input; g:mml2voz_player names the program ("mml2voz-play" on the PATH by
" default) and b:mml2voz_play_options or g:mml2voz_play_options the options to add (['-r'], say).
" One song plays at a time: a new :MmlPlay stops the one before.

let s:job = v:null
let s:errors = []

" The command line: the whole song, from the cursor (bang), or the time of the lines first to
" last in every track.
function! mml2voz#play_command(bang, first, last, ranged) abort
  let l:command = [get(g:, 'mml2voz_player', 'mml2voz-play'), '-']
  let l:command += get(b:, 'mml2voz_play_options', get(g:, 'mml2voz_play_options', []))
  if a:bang
    let l:command += ['--from', line('.') . ':' . col('.')]
  elseif a:ranged
    let l:command += ['--from', string(a:first)]
    if a:last < line('$')
      let l:command += ['--to', string(a:last + 1)]
    endif
  endif
  return l:command
endfunction

" Each :MmlPlay gets a number of its own, which its callbacks carry: a player stopped by the
" next :MmlPlay ends later, and what it says or its end must not touch the one that plays then.
let s:played = 0

function! s:finished(played, status) abort
  if a:played != s:played
    return
  endif
  let s:job = v:null
  if a:status != 0 && !empty(s:errors)
    echohl WarningMsg
    echomsg join(filter(copy(s:errors), 'v:val !=# ""'), ' ')
    echohl None
  endif
  let s:errors = []
endfunction

function! s:vim_error(played, channel, line) abort
  if a:played == s:played
    call add(s:errors, a:line)
  endif
endfunction

function! s:vim_exit(played, job, status) abort
  call s:finished(a:played, a:status)
endfunction

function! s:nvim_error(played, id, lines, event) abort
  if a:played == s:played
    let s:errors += a:lines
  endif
endfunction

function! s:nvim_exit(played, id, status, event) abort
  call s:finished(a:played, a:status)
endfunction

function! mml2voz#play(bang, first, last, ranged) abort
  call mml2voz#stop()
  let l:command = mml2voz#play_command(a:bang, a:first, a:last, a:ranged)
  let s:errors = []
  let s:played += 1
  if has('nvim')
    let s:job = jobstart(l:command, {'on_stderr': function('s:nvim_error', [s:played]),
          \ 'on_exit': function('s:nvim_exit', [s:played])})
    if s:job <= 0
      let s:job = v:null
      echoerr 'cannot run ' . l:command[0]
      return
    endif
    call chansend(s:job, getline(1, '$') + [''])
    call chanclose(s:job, 'stdin')
  else
    let s:job = job_start(l:command, {'in_io': 'buffer', 'in_buf': bufnr('%'),
          \ 'out_io': 'null', 'err_cb': function('s:vim_error', [s:played]),
          \ 'exit_cb': function('s:vim_exit', [s:played])})
    if job_status(s:job) ==# 'fail'
      let s:job = v:null
      echoerr 'cannot run ' . l:command[0]
    endif
  endif
endfunction

function! mml2voz#stop() abort
  if s:job is v:null
    return
  endif
  if has('nvim')
    call jobstop(s:job)
  else
    call job_stop(s:job)
  endif
  let s:job = v:null
endfunction

" Whether a song is playing.
function! mml2voz#playing() abort
  if s:job is v:null
    return 0
  endif
  return has('nvim') ? jobwait([s:job], 0)[0] == -1 : job_status(s:job) ==# 'run'
endfunction
