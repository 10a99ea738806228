module type S = sig type t module N : sig type u end type p end
module A : S with type t = int and type N.u = bool
module B : S with type p = private [< `X | `Y ]
module C : sig type t = int end
module D : S with module N = A.N
module E : S with type p = private [> `X ] with type p = private [> `X | `Y ]
module type T = sig type t = private [> `A ] end
module G : T with type t = private [> `A | `B ]
