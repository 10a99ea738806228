let v = 3
