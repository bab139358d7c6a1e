
 ;track 0 
 .db 8 , 4 , ".C", 8 , "D"
 .db -1   ;end of track 0 


 ;track 1 
 .db "E"
