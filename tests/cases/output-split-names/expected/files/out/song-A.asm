
 ;track A 
 .db 11 , "C", 4 
 .db -1   ;end of track A 

