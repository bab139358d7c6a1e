
 ;track 0 
 .db "C" ; title more
 .db "D"
 .db -1   ;end of track 0 

