
 ;track 0 

 .db "C"
 .db -1   ;end of track 0 

