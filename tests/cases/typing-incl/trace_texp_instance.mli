type u = int
type 'a t = 'a constraint 'a = u * int list
val x : (string * int list) t
