(* A literal's type is always Regexp.t of its object type. *)
let f (x : int) = x
let y = f [/a/]
