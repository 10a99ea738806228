val x : int
val x : bool
exception E
exception E of int
module M : sig val y : int val y : string end
