type int_pair = int * int
type 'a pair = 'a * 'a
type t = A | B of int_pair
exception Failed of string
module type S = sig type t val x : t end
module A : S with type t = int
module F : functor (X : S) -> sig type u = X.t pair val make : X.t -> u end
external succ : int -> int = "succ"
