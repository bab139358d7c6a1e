
 ;track 0 
  two tracks
 .db "T", 120 , ">C<D"
 .db -1   ;end of track 0 

