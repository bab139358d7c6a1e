
 ;track 2 
 .db "D"