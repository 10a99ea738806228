type t = A | B of int * t
type r = { l : int; mutable m : t }
let rec len = function A -> 0 | B (_, (A as rest)) -> len rest | B (n, t) -> n
let mk = { l = 1; m = B (2, A) }
let get v = v.l
let set v = v.m <- A
let c = (A : t)
let opt ?(d = 3) () = d
let tup = match (1, 'c') with (1, _) | (_, 'c') -> "s" | _ -> ""
