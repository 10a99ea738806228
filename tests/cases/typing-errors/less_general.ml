type t = {f : 'a. 'a -> 'a}
let ok = {f = fun x -> x}
let bad = {f = fun x -> (x : int)}
