type t = A | B of int
type 'a r = { x : 'a; mutable y : int }
exception E of t
exception F = E
external id : 'a -> 'a = "%identity"
module type S = sig type t val v : t end
module M = struct type t = int external v : int -> int = "v" end
module N : sig type t end = M
open M
type u = t
include struct type w = int end
