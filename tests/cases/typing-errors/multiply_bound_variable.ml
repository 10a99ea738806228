let f (x, Some x) = x
