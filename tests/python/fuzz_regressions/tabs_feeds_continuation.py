if x:
	  y
  	z
\
