type t
val make : int -> t
external id : int -> int = "prim_id"
