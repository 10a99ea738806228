(* Typed against the broken libraries of broken/: each error is located on
   the literal. *)
let r = [/(a)/]
