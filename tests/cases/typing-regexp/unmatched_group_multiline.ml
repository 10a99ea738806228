(* The error is located on the second line of the literal. *)
let r = [/ab
  c(d/]
