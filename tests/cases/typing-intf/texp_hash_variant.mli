type s = [ `A | `B of int ]
val y : #s -> unit
