type t = int
type 'a list2 = Nil | Cons of 'a * 'a list2
type r = { x : float; mutable y : float }
type ('a, 'b) pair = 'a * 'b
val f : 'a -> 'a
external g : int -> int = "g"
exception E of string
module M : sig type u val v : u end
module type S = sig type t val x : t end
module N : S with type t = int
module F : functor (X : S) -> sig val y : X.t end
type o = < m : int >
type v = [ `A | `B of int ]
type 'a c = 'a constraint 'a = int
type +'a co = 'a list2
module rec A : sig type t = B.t end and B : sig type t = int end
val h : ?l:int -> m:string -> unit -> (int * float) array
type p = private [< `A | `B ]
