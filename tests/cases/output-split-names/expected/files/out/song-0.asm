
 ;track 0 
 .db 1 , "C", 4 
 .db -1   ;end of track 0 

