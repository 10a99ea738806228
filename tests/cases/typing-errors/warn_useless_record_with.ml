type t = {a : int; b : int}
let f r = {r with a = 1; b = 2}
let g r = {r with a = 1}
