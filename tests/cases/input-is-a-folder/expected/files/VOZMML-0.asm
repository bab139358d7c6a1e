
 ;track 0 
