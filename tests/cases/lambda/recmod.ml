module rec M : sig val f : int -> int end = struct let f x = N.g x end
and N : sig val g : int -> int end = struct let g x = x end
