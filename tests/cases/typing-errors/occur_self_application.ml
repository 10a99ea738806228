(* The variable occurs in the arrow it is unified with. *)
let f x = x x
