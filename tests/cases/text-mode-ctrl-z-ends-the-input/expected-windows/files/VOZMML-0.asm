
 ;track 0 
 .db "CD"
 .db "E"