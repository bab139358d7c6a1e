
 ;track A 
 .db 10 , "C", 4 
 .db -1   ;end of track A 

