
 ;track 0 
 .db "C"
 .db "D"

 .db "E" .db "F"
 .db -1   ;end of track 0 

