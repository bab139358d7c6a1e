
 ;track 1 
 .db "O", 4 , "GAB"
 .db -1   ;end of track 1 

