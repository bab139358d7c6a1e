" The songs in the music macro language that mml2voz converts.
autocmd BufNewFile,BufRead *.mml,*.MML setfiletype mml
