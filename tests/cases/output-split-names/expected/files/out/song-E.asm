
 ;track E 
 .db 15 , "C", 4 
 .db -1   ;end of track E 

