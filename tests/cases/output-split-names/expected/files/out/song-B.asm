
 ;track B 
 .db 12 , "C", 4 
 .db -1   ;end of track B 

