type 'a r = { mutable f : 'a; g : float array; h : 'a option }
type ('a, 'b) v = A of 'a | B of ('b -> unit) | C
type 'a one = One
type ('a, 'b) p = 'a * 'b -> ('b * 'a) list
type 'a l = Nil | Cons of 'a * 'a l
type 'a t = T of 'a u and 'a u = { x : 'a t list; y : 'a -> int }
type 'a w = 'a z and 'a z = Z of ('a, 'a) v
type 'c k = 'c constraint 'c = < m : int; .. >
type o = < get : int; map : 'a. ('a -> 'a) -> 'a list -> 'a list >
type 'a q = private [> `A of 'a ]
exception E of int r * (string, int) v
val f : ?opt:int -> int r -> (int, float) p -> int t -> o -> int q -> unit
module M : sig
  type 'a s = { s : 'a r; n : int }
  val y : int s -> int w
  module N : sig type e = E1 | E2 of e val z : e end
end
module F : functor (X : sig type 'a t val v : int t end) -> sig type s = int X.t list val w : s end
