(* An interface without an implementation: types, an exception and an
   external, compiled to code of its own. *)
type shape = Circle of int | Square of int
type point = { x : int; y : int }
exception Bad_shape of string
external add : int -> int -> int = "%addint"
