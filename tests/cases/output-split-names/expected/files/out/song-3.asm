
 ;track 3 
 .db 4 , "C", 4 
 .db -1   ;end of track 3 

