module M : sig type t = A of int | B end = struct type t = A of string | B end
