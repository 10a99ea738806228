(* The interface lists the components in another order than the
   implementation defines them, hides some, and exports a primitive. *)
type t = A of int | B
exception Err of string
external succ : int -> int = "%succint"
val first : int
module Sub : sig val get : unit -> int val name : string end
module Make (X : sig val v : int end) : sig val doubled : int end
module Narrow : sig val name : string end
val pair_b : int
val last : int
