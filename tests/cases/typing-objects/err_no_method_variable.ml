let f (x : 'a list) = x#m
