external ( + ) : int -> int -> int = "%addint"
external ( * ) : int -> int -> int = "%mulint"
let hidden = 100
let last = 9
type t = A of int | B
let first = 1
exception Err of string
external succ : int -> int = "%succint"
let (pair_a, pair_b) = (first + 10, first + 20)
module Sub = struct
  let secret = 7
  let name = "sub"
  let get () = secret + hidden
end
(* Constrained here and again by the interface: the two coercions compose. *)
module Narrow = (Sub : sig val get : unit -> int val name : string end)
module Make (X : sig val v : int end) = struct
  let unused = 0
  let doubled = X.v * 2
end
let first = first + pair_a
