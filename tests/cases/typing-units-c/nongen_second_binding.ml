type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
let ok = 1 and (r, n) = (ref [], 0)
