(* Missing constructors come block tags first, then constant tags, each
   from the highest down. *)
type t = A | B | C | D of int | E of int * bool
let f = function A -> 0
let g = function A | B | C -> 0 | E (_, true) -> 1
type u = X | Y | Z
let h = function X -> 0
exception Ex
exception Ey of int
let k = function Ex -> 0 | Ey 1 -> 1
let opt = function Some 0 -> 0
