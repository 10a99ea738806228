type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
let id x = x
let r = ref []
