
 ;track 19 
 .db 25 , "C", 4 
 .db -1   ;end of track 19 

