
 ;track 14 
 .db 20 , "C", 4 
 .db -1   ;end of track 14 

