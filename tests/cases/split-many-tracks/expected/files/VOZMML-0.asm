
 ;track 0 
 .db 0 , "C", 4 
 .db -1   ;end of track 0 

