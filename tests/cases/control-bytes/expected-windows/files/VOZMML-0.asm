
 ;track 0 
 .db "CDE"