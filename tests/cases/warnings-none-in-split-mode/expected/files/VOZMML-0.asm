
 ;track 0 
 .db "T", 90 , 8 , "O", 4 , "C#Db", 4 , ".E", 8 , "R"
 .db -1   ;end of track 0 

