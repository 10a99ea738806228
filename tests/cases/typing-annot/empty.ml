type t = int
external id : 'a -> 'a = "%identity"
module type S = sig end
