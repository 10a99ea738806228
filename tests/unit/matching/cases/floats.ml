external guard : int -> bool = "guard"
let spellings = function 2.5 -> 0 | (1. as v) -> 1 | 1.0 when guard 2 -> 2 | 0.5 -> 4 | _ -> 99
let halves = function 1.0 -> 0 | 2.0 -> 1 | 3.0 -> 2 | 4.0 -> 3 | 5.0 -> 4 | 6.0 -> 5 | 7.0 -> 6 | 8.0 -> 7 | _ -> 8
let ors = function (1.0 | 0.5) :: _ -> 0 | 1. :: _ -> 1 | _ -> 2
