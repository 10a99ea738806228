type t = {a : int; b : int; c : int}
let v = {b = 1}
