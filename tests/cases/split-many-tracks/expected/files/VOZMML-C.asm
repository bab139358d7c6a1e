
 ;track C 
 .db 12 , "C", 4 
 .db -1   ;end of track C 

