let closed = function `A -> 1 | `B -> 2 | `C x -> x
let closed_partial (x : [ `A | `B | `C of int ]) = match x with `A -> 1 | `C 3 -> 2 | `B -> 3
let opened = function `A -> 1 | `B x -> x | _ -> 0
let constants_only = function `A -> 1 | `B -> 2 | `C -> 3 | `D -> 4 | _ -> 5
let blocks_only = function `A x -> x | `B (x, y) -> y | _ -> 0
