
 ;track 18 
 .db 24 , "C", 4 
 .db -1   ;end of track 18 

