type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
let v = ref `A
