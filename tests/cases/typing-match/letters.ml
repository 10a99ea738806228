type t = A | B
let f = function A -> 0
let g = function _ -> 0 | B -> 1
let h = function x when true -> 0
let i = match A with A -> 0
