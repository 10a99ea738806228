module F : functor (X : sig end) -> sig end
open F
