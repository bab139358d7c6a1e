
 ;track 0 

 .db -1   ;end of track 0 


 ;track 1 

 .db -1   ;end of track 1 


 ;track 2 

 .db -1   ;end of track 2 


 ;track 3 

 .db -1   ;end of track 3 


 ;track 4 

 .db -1   ;end of track 4 


 ;track 5 

 .db -1   ;end of track 5 


 ;track 6 

 .db -1   ;end of track 6 


 ;track 7 

 .db -1   ;end of track 7 


 ;track 8 

 .db -1   ;end of track 8 


 ;track 9 

 .db -1   ;end of track 9 


 ;track A 

 .db -1   ;end of track A 


 ;track B 

 .db -1   ;end of track B 


 ;track C 

 .db -1   ;end of track C 


 ;track D 

 .db -1   ;end of track D 


 ;track E 

 .db -1   ;end of track E 


 ;track F 

 .db -1   ;end of track F 


 ;track 10 

 .db -1   ;end of track 10 


 ;track 11 
 .db "C"
