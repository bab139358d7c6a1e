
 ;track 6 
 .db 7 , "X", 4 
 .db -1   ;end of track 6 

