
 ;track 5 
 .db 6 , "X", 4 
 .db -1   ;end of track 5 

