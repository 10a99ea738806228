module type S = sig type t end
type t
include S
