let dense = function 0 -> 10 | 1 -> 11 | 2 -> 12 | 3 -> 13 | _ -> 14
let sparse = function 1 -> 1 | 100 -> 2 | 10000 -> 3 | -5 -> 4 | _ -> 5
let chars = function 'a' -> 1 | 'b' -> 2 | 'z' -> 3 | _ -> 4
let strings = function "a" -> 1 | "bb" -> 2 | "c" -> 3 | _ -> 4
let floats = function 1.0 -> 1 | 2.5 -> 2 | 3.0 -> 3 | 0.5 -> 4 | _ -> 5
