
 ;track 4 
 .db 5 , "X", 4 
 .db -1   ;end of track 4 

