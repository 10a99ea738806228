type t = A of int * int | B
let x = A 1
