module type F = functor (X : sig end) -> sig end
module M : sig include F end
