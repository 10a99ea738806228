external gt : int -> int -> bool = "%greaterthan"
let g1 = function 0 -> 0 | x when gt x 0 -> 1
let g2 = function x when gt x 0 -> 0 | _ when true -> 1
let g3 = function 0 -> 0 | 1 when true -> 1
let g4 = function [] -> 0 | _ :: _ when true -> 1 | [_] -> 2
