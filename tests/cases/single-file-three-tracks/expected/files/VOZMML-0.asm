
 ;track 0 
 .db "C"
 .db -1   ;end of track 0 


 ;track 1 
 .db "D"
 .db -1   ;end of track 1 


 ;track 2 
 .db "E"