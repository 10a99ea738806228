type v = int
type t = A constraint u = v list and u = string list
