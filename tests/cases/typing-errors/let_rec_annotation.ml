(* The approximation of a recursive binding reads its annotation. *)
let rec f = (fun x -> x : int)
