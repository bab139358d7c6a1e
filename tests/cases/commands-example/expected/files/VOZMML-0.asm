
 ;track 0 
 .db "T", 150 , 8 , "O", 3 , "V", 96 
 .db "CD#", 4 , ".E", 8 , 16 , "R", 8 , 2 , "Fb", 8 , "(<G>A_", 8 , "[", 2 , "AB]"
 .db ")", -1   ;end of looping track 0 

