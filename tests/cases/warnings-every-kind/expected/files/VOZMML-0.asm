
 ;track 0 
 ; Tune: n, x and 1234 are not warned here
 .db "T", 120 , 8 , "O", 3 , "V", 96 
 .db "CDEF"
 .db 16 , "O", 15 , 123 , "C", 16 , "D"
 .db "Q", 123 , "E", 123 , "G", 16 
 .db "(AB"
 .db ")", -1   ;end of looping track 0 


 ;track 1 
 .db "C_", 123 , "[", 123 , "]" .db "E"
