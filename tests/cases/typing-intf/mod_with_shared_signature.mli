(* One module type refined several ways: each refinement keeps to itself,
   the nested items follow their own refinement, and an include of a
   refinement binds its items afresh. *)
module type S = sig
  type t
  val x : t
  module N : sig type u = t val y : u end
  class c : object method get : t end
end
module A : S with type t = int
module B : S with type t = bool
module C : S with type t = A.t with module N = A.N
module F : functor (X : S) -> S with type t = X.t list
module G : S with type t = F(A).t
include S with type t = char
val pair : A.t -> B.t -> A.N.u * B.N.u * N.u
