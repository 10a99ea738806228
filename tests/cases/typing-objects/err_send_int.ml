let x = (1, 2)#m
