
 ;track 0 
 .db 1,2
