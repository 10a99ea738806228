module N = struct type t = A | C let f x = 0 end
let g = 1
