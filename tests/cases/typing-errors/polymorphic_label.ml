type t = {f : 'a. 'a -> 'a}
let ok {f = g} = g 1
let bad {f = (h : int -> int)} = h
