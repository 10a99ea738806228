module type A
module X : A
module type S = sig module N : sig end end
module Y : S with module N = X
