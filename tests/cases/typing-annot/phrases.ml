let pair a b = (a, b)
let first (p, _) = p
let twice f x = f (f x)
