type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
module M = struct let ok = 1 let r = ref [] end
