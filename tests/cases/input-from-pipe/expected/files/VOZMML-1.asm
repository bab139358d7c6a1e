
 ;track 1 
 .db "D"
