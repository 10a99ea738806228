let c = 2
