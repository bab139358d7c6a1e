
 ;track 1A 
 .db 26 , "C", 4 
 .db -1   ;end of track 1A 

