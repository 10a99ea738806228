type t = A | B of int
let f = function (x, (A | B x)) -> 0
