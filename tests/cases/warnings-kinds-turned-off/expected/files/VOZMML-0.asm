
 ;track 0 
 ; A port: letters, dots and noise R are known and turned off
 Ch2 lead, from bar 5
 .db 1 ; data of my own
loop:
 .db "O", 65535 , "T", 200 , 8 , "[", 8 , "CD].E"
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
 .db "XX" d

 .db -1   ;end of track 5 

