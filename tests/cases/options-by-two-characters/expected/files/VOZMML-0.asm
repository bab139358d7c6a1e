
 ;track 0 
  x
 .db ">C<"
