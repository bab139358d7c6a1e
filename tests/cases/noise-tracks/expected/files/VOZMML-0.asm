
 ;track 0 
 .db "V", 80 
 .db -1   ;end of track 0 


 ;track 1 

 .db -1   ;end of track 1 


 ;track 2 

 .db -1   ;end of track 2 


 ;track 3 

 .db -1   ;end of track 3 


 ;track 4 
 .db "XRXV", 10 
 .db -1   ;end of track 4 


 ;track 5 
 .db "(X$X"
 .db ")", -1   ;end of looping track 5 

