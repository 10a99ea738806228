module F : functor (X : sig type t end) -> sig end =
  functor (X : sig type t val x : t end) -> struct end
