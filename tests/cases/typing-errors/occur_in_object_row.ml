(* An open object type unified with a list of itself. *)
let k (o : < m : int; .. > as 'a) = (o : 'a list)
