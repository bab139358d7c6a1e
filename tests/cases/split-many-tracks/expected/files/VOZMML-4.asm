
 ;track 4 
 .db 4 , "X", 4 
 .db -1   ;end of track 4 

