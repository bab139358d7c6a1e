
 ;track 0 
 .db "C"
 ; no line end