val a : int
type t
exception E
val b : int
