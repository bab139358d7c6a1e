
 ;track 1 
 ; the bass
 .db "O", 2 , "[", 2 , "CG]"
 .db -1   ;end of track 1 

