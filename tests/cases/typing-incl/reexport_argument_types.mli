type t = A of int | B
type u = t = A of string | B
