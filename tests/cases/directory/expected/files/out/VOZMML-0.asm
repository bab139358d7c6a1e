
 ;track 0 
 ; a song
 .db "T", 150 , 8 , "(CD#", 4 , ".E", 8 , "R"
 .db ")", -1   ;end of looping track 0 

