(* The same label, once qualified and once not. *)
module M = struct type t = {a : int; b : int} end
let f {M.a = x; a = y} = x
