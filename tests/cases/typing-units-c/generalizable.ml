type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
let l = []
let make () = ref []
let counter = ref 0
module Fixed : sig val r : int list ref end = struct let r = ref [] end
module F (X : sig type t end) = struct let make () = ref [] let cell (x : X.t) = ref [x] end
include (struct let s = ref [ 'c' ] end)
