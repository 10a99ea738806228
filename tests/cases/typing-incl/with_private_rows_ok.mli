module type S = sig type p type q type r end
module E : S with type p = private [> `X ] with type p = [ `X | `Y ]
module F : S with type q = private [< `X | `Y ] with type q = private [< `X ]
module G : S with type r = private [> `X ] with type r = private [> `X | `Y ]
  with type r = private [> `X | `Y | `Z ]
