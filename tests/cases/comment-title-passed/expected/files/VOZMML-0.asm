
 ;track 0 
  Song title
 .db 8 , "CD"
