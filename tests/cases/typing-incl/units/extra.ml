type t = int
let secret = 3
external id : int -> int = "prim_id"
external make : int -> int = "prim_make"
