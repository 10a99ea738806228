type t = t
