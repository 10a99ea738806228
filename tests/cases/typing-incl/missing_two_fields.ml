module M : sig val x : int type t val y : int end = struct type t = int end
