
 ;track 0 
 .db "T", 120 , 8 , "O", 3 , "V", 96 , "CD", 4 , ".E", 8 , "F"
 .db -1   ;end of track 0 

