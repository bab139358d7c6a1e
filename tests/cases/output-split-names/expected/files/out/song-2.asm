
 ;track 2 
 .db 3 , "C", 4 
 .db -1   ;end of track 2 

