
 ;track 0 
 .db "CD" ; x
 .db "E"