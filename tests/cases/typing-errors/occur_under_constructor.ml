(* The variable occurs under a constructor: no expansion can remove it. *)
let g l = l :: l
