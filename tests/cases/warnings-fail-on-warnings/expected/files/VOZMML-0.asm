
 ;track 0 
 ; A tune that converts, but not as meant
 .db "T", 300 , 8 , "O", 4 , "V", 320 
 .db "CD.", 4 , ".E", 8 , ".F" .db 9
 .db "V", 256 , 256 , "C", 8 , "D"
 .db -1   ;end of track 0 

