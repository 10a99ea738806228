module M : sig type t = { x : int } end = struct type t = X of int end
