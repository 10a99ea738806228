module type S = sig type p end
module E : S with type p = private [> `X | `Y ] with type p = private [> `Y ]
