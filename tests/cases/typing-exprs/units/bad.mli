type t
val create : int -> t
val next : t -> int
