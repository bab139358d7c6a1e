
 ;track 13 
 .db 19 , "C", 4 
 .db -1   ;end of track 13 

