module type S = sig type t module N : sig type u end type p end
module A : S with type t = int and type N.u = bool
module B : S with type p = private [< `X | `Y ]
module C : sig type t = int end
module D : S with module N = A.N
