
 ;track F 
 .db 16 , "C", 4 
 .db -1   ;end of track F 

