
 ;track 15 
 .db 21 , "C", 4 
 .db -1   ;end of track 15 

