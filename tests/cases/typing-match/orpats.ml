type t = A | B | C | D
let o1 = function (A | B) -> 0 | D -> 1
let o2 = function ((A | B), (C | D)) -> 0 | (C, _) -> 1
let o3 = function Some (A | B | C) -> 0 | None -> 1
