
 ;track 0 
 .db "CDEF"
 .db -1   ;end of track 0 


 ;track 1 
 .db "G"