type u = A
type t = u = B
