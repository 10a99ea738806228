external succ : int -> int = "%succint"
val exported : int
module M : sig val v : int end
