module M : sig type t = { x : int } end = struct type t = { mutable x : int } end
