type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
module M = struct module N = struct let r = ref [] end end
