
 ;track 0 
 .db 8 , "C", 4 , "D"
