
 ;track 0 
 .db ">C<D"
