type t = A | B of t option | C of t * t
let n1 = function A -> 0 | B None -> 1 | B (Some A) -> 2 | C _ -> 3
let n2 = function A | B _ -> 0 | C (A, _) -> 1 | C (_, B _) -> 2
let n3 = function Some (Some (Some 0)) -> 0 | Some None -> 1 | None -> 2
