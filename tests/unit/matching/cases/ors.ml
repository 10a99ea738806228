type t = A of int | B of int | C | D
let shared = function A x | B x -> x | C | D -> 0
let with_alias = function (A _ as v | (B _ as v)), 1 -> v | _ -> C
let constants = function 1 | 2 | 3 -> 0 | 4 | 5 -> 1 | _ -> 2
let equivalent = function (1 | 2), 0 -> 0 | (1 | 2), 1 -> 1 | _ -> 2
let deep = function (Some (A x | B x), _) | (None, x) -> x | (Some _, _) -> 0
let alias_alternatives = function
  | (Some 1 | None), 1 -> Some 1
  | None, _ -> Some 2
  | ((Some 3 as x) | (None as x)), 5 -> x
  | _ -> None
