(* The function context does not reach the body of the rewritten default
   argument: the inner function is reported. *)
let f : ?x:int -> int = fun ?(x = 1) y -> y
