type t = A of int * int | B
let f = function A (x, y) -> x | B 3 -> 0
