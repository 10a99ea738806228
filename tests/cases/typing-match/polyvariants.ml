(* Variant pressure closes an inferred row that the cases cover; a row
   given by a constraint on the pattern keeps its other tags. *)
let p1 = function `A -> 0 | `B -> 1
let p2 = function (`A : [ `A | `B | `C ]) -> 0
let p4 = function (`A 0 : [ `A of int | `B ]) -> 0 | `B -> 1
let p5 = function `A -> 0 | `B -> 1 | _ -> 2
let p6 = function (`A, (`C : [ `C | `D ])) -> 0 | (`B, _) -> 1
