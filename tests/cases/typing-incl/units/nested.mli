module N : sig type t = A | B val f : t -> int end
val g : int
