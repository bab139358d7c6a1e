
 ;track D 
 .db 14 , "C", 4 
 .db -1   ;end of track D 

