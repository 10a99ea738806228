type 'a t = 'a
val a : 'a -> 'b -> 'a
val b : < m : 'a. 'a -> 'a; n : int; .. > -> unit
val c : (int as 'x) * 'x
val d : ([ `A | `B of int ] as 'v) -> 'v
val e : [< `A | `B of int > `A ] -> unit
type s = [ `A | `B of int ]
val f : [ s | `C ] -> unit
val g : ('a -> 'a) t
type r = { p : 'a. 'a list -> 'a }
