
 ;track 0 
 ; demo
 .db 8 , "CD"
 .db "(E"
 .db ")", -1   ;end of looping track 0 


 ;track 1 
 .db "G"
