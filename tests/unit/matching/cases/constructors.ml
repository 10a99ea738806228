type t = A | B | C | D of int | E of int * int
let constants = function A -> 1 | B -> 2 | C -> 3 | _ -> 4
let total = function A -> 1 | B -> 2 | C -> 3 | D x -> x | E (x, y) -> y
let blocks = function D 1 -> 1 | E (_, 2) -> 2 | _ -> 3
let partial = function D x -> x | A -> 0
let option = function None -> 0 | Some x -> x
let option_default = function Some 3 -> 3 | _ -> 0
let lists = function [] -> 0 | [x] -> x | x :: y :: _ -> y
