
 ;track 12 
 .db 18 , "C", 4 
 .db -1   ;end of track 12 

