
 ;track 9 
 .db 10 , "X", 4 
 .db -1   ;end of track 9 

