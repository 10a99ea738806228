type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
class c = let r = ref [] in object val v = r end
