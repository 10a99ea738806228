type r = { a : int; mutable b : int; c : string }
type fr = { x : float; y : float }
let tuple = function (0, _) -> 1 | (_, 0) -> 2 | (x, y) -> 3
let record = function { a = 0 } -> 1 | { b = 1; c = "s" } -> 2 | { a = a } -> a
let floats = function { x = 1.0 } -> 1 | { y = y } -> 2
let arrays = function [||] -> 0 | [| x |] -> x | [| x; 1 |] -> 2 | _ -> 3
let nested = function (Some (1, _), [| _ |]) -> 1 | (None, _) -> 2 | _ -> 3
