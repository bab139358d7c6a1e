
 ;track 10 
 .db 17 , "C", 4 
 .db -1   ;end of track 10 

