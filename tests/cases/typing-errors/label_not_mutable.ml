(* Reported before the new value is typed. *)
type t = {a : int; mutable b : int}
let f r = r.a <- "not typed"
