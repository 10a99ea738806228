let f x = (x : (int, int) list)
