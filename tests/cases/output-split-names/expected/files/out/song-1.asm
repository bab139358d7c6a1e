
 ;track 1 
 .db 2 , "C", 4 
 .db -1   ;end of track 1 

