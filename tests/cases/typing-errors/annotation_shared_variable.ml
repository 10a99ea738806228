(* Named variables of annotations are shared by the whole binding. *)
let f (x : 'a) (y : 'a) = (x : int), (y : string)
