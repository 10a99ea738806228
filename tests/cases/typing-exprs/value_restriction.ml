type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
let id x = x
let r = ref []
let cell = ref None
let weak_fun = id (fun x -> x)
(* Covariant positions of an expansive expression stay generic. *)
let nothing = id None
let pair = id ([], ref [])
let poly_fun = fun x -> id x
(* A weak variable is fixed by a later use in the unit. *)
let later = ref []
let () = later.contents <- [1]
