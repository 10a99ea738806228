module M : sig type t = private {a : int} end = struct type t = {a : int} end
let get r = r.M.a
let v = {M.a = 1}
