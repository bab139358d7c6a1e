
 ;track 0 
 .db "CD"
 .db "EFG"
 .db -1   ;end of track 0 

