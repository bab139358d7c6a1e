
 ;track 1 
 .db 8 , "EF"
 .db -1   ;end of track 1 

