type a = < m : a; n : int -> a >
type b = [ `A of b | `B of int * b ]
type c = C of (c * int -> c) | D of c list
type d = { f : 'a. 'a -> d; g : d option }
type e1 = { x : e2 } and e2 = < y : e1 >
type 'a f = 'a list constraint 'a = < h : 'a f >
type 'a g = [ `G of 'a g2 ] and 'a g2 = 'a g list
