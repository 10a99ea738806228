module M : sig type t = private A | B of int end = struct type t = A | B of int end
let f = function M.A -> 0 | M.B n -> n
let v = M.B 1
