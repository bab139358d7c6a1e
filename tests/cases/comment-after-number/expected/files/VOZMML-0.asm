
 ;track 0 
 .db 8  ; x; y  ;z
