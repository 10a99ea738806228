val x : int
val f : ?l:int -> int -> int
external g : int -> int = "g_prim"
type t
type 'a u = A | B of 'a
exception E of int
module M : S
module N (X : S) : T
module rec O : S and P : T
module type Q
module type R = sig val y : int end
open M
include S with type t = int and type 'a u = 'a M.u constraint 'a = int
class c : ?x:int -> y:string -> int list -> object method m : int end
class virtual ['a] d : object end
class type e = object end
module F : functor (X : S) -> S with module M = X.M
val h : int;;
