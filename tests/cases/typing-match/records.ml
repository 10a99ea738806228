type r = { a : int; b : bool; c : char }
let r1 = function { a = 1 } -> 0
let r2 = function { b = true } -> 0 | { a = 0; b = false } -> 1
let r3 = function { a = _ } when true -> 0
let r4 = function { c = 'a'; b = true } -> 0 | { b = false } -> 1
