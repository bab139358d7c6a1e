
 ;track 0 
 .db 1,2
 .db "C" .db 3
