let f x = match x with Some y -> y
let g = let module L = struct let v = 3 end in L.v
let h (x : int list) = x
