
 ;track 0 
 .db 8 , "CDE"
 .db "G"
