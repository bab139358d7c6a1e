
 ;track 1 
 ; bass
 .db "O", 2 , 2 , "C", 4 , 2 , "G", 4 
 .db -1   ;end of track 1 

