(* Native code takes a tuple parameter as several parameters. *)
let f (a, b) = (b, a)
let g = function (a, 0) -> a | (_, b) -> b
let h = function (a, b) -> a | p -> 0
