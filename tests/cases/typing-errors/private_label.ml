(* Reported after the new value is typed. *)
module M : sig type t = private {mutable a : int} end = struct type t = {mutable a : int} end
let f (r : M.t) = r.M.a <- 1
let g (r : M.t) = r.M.a <- "typed first"
