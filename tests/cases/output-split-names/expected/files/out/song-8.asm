
 ;track 8 
 .db 9 , "X", 4 
 .db -1   ;end of track 8 

