
 ;track 0 


 .db "C"

 .db "D"
 .db -1   ;end of track 0 


 ;track 1 

 .db -1   ;end of track 1 


 ;track 2 

 .db -1   ;end of track 2 


 ;track 3 
 .db "E"
 .db -1   ;end of track 3 

