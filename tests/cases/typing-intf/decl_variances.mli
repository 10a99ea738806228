type (+'a, -'b) t
type 'a u
type ('a, 'b) v = 'a -> 'b
type 'a w = { mutable x : 'a }
type 'a l = Nil | Cons of 'a * 'a l
type t2 = private < m : int; .. >
type 'a p = private [> `A of 'a ]
val f : float
type fl = { fx : float; fy : float }
