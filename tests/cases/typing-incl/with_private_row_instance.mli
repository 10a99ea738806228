module type S = sig type p end
module E : S with type p = private [> `X ] with type p = [ `X | `Y ]
