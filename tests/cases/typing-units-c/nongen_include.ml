type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
include (struct let r = ref [] end)
