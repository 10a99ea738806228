module F : functor (X : sig module type T end) -> sig end =
  functor (X : sig module type T = sig end end) -> struct end
