external ( = ) : 'a -> 'a -> bool = "%equal"
external ( && ) : bool -> bool -> bool = "%sequand"
type u = U
let g y = let module M = struct type t = B let w = B end in let h z = z = M.w in h M.w && y = U
let k (y : u) = let module M = struct type t = B let w = B end in let h z = (z = M.w, z = y) in h
