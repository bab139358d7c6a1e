
 ;track 1 

 .db -1   ;end of track 1 

