
 ;track 17 
 .db 23 , "C", 4 
 .db -1   ;end of track 17 

