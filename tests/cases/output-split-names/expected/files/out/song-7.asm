
 ;track 7 
 .db 8 , "X", 4 
 .db -1   ;end of track 7 

