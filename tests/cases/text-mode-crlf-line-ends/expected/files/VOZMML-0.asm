
 ;track 0 
 .db "T", 120 , 8 
 .db "CD"

 .db "EF"
 .db -1   ;end of track 0 

