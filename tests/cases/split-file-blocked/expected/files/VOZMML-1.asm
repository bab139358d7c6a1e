
 ;track 1 
 .db "D"
 .db -1   ;end of track 1 

