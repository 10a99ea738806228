let f = (x : )
