
 ;track 0 
 .db "C" ; title