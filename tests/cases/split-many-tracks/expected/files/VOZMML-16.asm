
 ;track 16 
 .db 22 , "C", 4 
 .db -1   ;end of track 16 

