module F : functor (X : sig type t end) -> sig val y : X.t end =
  functor (X : sig type t end) -> struct let y = 0 end
