type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
module F (X : sig type t end) = struct let r = ref [] end
