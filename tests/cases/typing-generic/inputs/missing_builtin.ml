(* Compiled where Builtintypes cannot be found. *)
let t = [: int list :]
