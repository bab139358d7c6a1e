
 ;track C 
 .db 13 , "C", 4 
 .db -1   ;end of track C 

