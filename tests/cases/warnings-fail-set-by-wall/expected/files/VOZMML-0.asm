
 ;track 0 
 .db "CD"
 .db -1   ;end of track 0 

