(* A variable does not stand for the arguments of a constructor of two. *)
type t = C of int * int
let f (C p) = p
