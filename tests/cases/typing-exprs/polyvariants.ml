(* Open rows: a lower bound from each constructor used. *)
let tag b = if b then `Yes else `No
let with_arg x = `Some x
(* Closed rows: a pattern without a catch-all gives an upper bound. *)
let name = function `Red -> "red" | `Green -> "green"
let name_or = function `Red -> "red" | _ -> "other"
(* Fixed rows: a declared type with exactly these tags. *)
type colour = [ `Red | `Green | `Blue ]
let all : colour list = [`Red; `Green; `Blue]
let to_int (c : colour) = match c with `Red -> 0 | `Green -> 1 | `Blue -> 2
(* A declaration leaves a row open only through a constraint. *)
type 'a opened = 'a constraint 'a = [> `A ]
let opened (x : 'a opened) = x
let more = function #colour as c -> Some c | `Other -> None
type 'a bounded = 'a constraint 'a = [< `A | `B of int > `A ]
let first = function `A -> 0 | `B n -> n
let pick (x : 'a bounded) = x
(* A private row: the row variable is fixed by the abstract "#row" type. *)
module P : sig type t = private [> `A | `B ] val a : t end = struct
  type t = [ `A | `B | `C ]
  let a = `A
end
let classify (x : P.t) = match x with `A -> 1 | `B -> 2 | _ -> 0
