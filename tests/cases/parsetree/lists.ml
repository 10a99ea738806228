let _ = []
let _ = [1]
let _ = [1; 2; 3;]
let _ = [| |]
let _ = [| 1; 2 |]
let _ = 1 :: 2 :: []
let f = function [] -> 0 | [x] -> x | [x; y;] -> y | x :: _ -> x | [| a; b |] -> a | [||] -> 0
let g = function (::) (a, b) -> a
let _ = { a = 1; M.b = 2; }
let _ = { r with a = 1 }
let _ = {< x = 1; y = 2 >}
let _ = {< >}
let h { a = x; M.b = _ } = x
