type 'a t = A of 'a | B
type 'a u = 'a t = A of 'a | B
type r = { x : int; mutable y : int }
type s = r = { x : int; mutable y : int }
