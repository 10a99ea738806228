(* The annotation file cannot be written in full: the device is full. *)
let a = 1
