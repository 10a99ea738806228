let i1 = function 0 -> 0 | 1 -> 1
let i2 = function 1 -> 0 | 2 -> 1
let c1 = function 'a' | 'b' | 'c' | 'd' | 'e' | 'f' | 'g' | 'h' | 'i' | 'j' | 'k' | 'l' | 'm'
  | 'n' | 'o' | 'p' | 'q' | 'r' | 's' | 't' | 'u' | 'v' | 'w' | 'x' | 'y' -> 0
let c2 = function 'a' | 'b' | 'c' | 'd' | 'e' | 'f' | 'g' | 'h' | 'i' | 'j' | 'k' | 'l' | 'm'
  | 'n' | 'o' | 'p' | 'q' | 'r' | 's' | 't' | 'u' | 'v' | 'w' | 'x' | 'y' | 'z' -> 0
let s = function "" -> 0 | "a" -> 1 | "bcd" -> 2
let fl = function 0.0 -> 0 | 2. -> 1
let fl2 = function 0.0 -> 0 | 1e0 -> 1
let i32 = function 0l -> 0
let i64 = function 0L -> 0 | 1L -> 1
let inat = function 0n -> 0
let arr = function [||] -> 0 | [| _ |] -> 1
let b = function true -> 0
let unit_ok = function () -> 0
