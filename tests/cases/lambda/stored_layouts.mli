val f : int -> int
module M : sig val v : int end
exception E of int
val z : int
