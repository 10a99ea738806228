(* Arguments are typed in the order of the parameters: the first is
   reported. *)
let f (x : int) (y : int) = x
let z = f "a" "b"
