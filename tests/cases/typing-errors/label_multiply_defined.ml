type t = {a : int; b : int}
let v = {a = 1; b = 2; a = 3}
