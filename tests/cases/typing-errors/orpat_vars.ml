type t = A of int | B of int
let f = function (A x | B y) -> 0
