type t = A | B | C
let f1 = function A -> 0 | _ -> 1
let f2 = function true -> 0 | _ -> 1
let f3 = function A -> 0 | B -> 1 | C -> 2
let f4 = function (A, Some _) -> 0 | _ -> 1
