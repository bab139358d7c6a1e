
 ;track 2 
 .db "E"