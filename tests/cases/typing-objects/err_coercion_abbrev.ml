type t = < m : int >
let f (x : int) = (x :> t)
