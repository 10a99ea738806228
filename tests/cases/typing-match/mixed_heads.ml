(* Every kind of head in one unit: records (with a mutable field), tuples,
   arrays, constants of each type, constructors, polymorphic variants,
   aliases and or-patterns, for the examples of missing values. *)
type r = { a : int; b : bool; mutable c : string }
type t = A | B of int | C of int * bool | D of r
let f1 = function { a = 1; b = true } -> 0 | { b = false; c = "x" } -> 1
let f2 = function (1, true, 'a') -> 0 | (_, false, 'b') -> 1 | (2, _, _) -> 2
let f3 = function [| 1; 2 |] -> 0 | [| _ |] -> 1 | [||] -> 2
let f4 = function A -> 0 | B 1 -> 1 | C (_, true) -> 2 | D { a = 0 } -> 3
let f5 = function 1.5 -> 0 | 2.5 -> 1
let f6 = function "a" -> 0 | "" -> 1
let f7 = function `X -> 0 | `Y 1 -> 1
let f8 = function (A | B _) as x -> x | C (1, _) | C (_, false) -> A
let f9 = function { a = _; b = _; c = _ } -> 0 | { a = 1 } -> 1
let f10 = function Some (Some { a = 1 }) -> 0 | None -> 1
let f11 x = match x with (D { c = "q" } , _) -> 0 | (_, [ 1; 2 ]) -> 1 | (A, _ :: _ :: _) -> 2
let f12 = function 'a' .. 'z' -> 0 | '0' -> 1
let f13 = function (true, _) | (_, true) -> 0 | (false, false) -> 1 | (true, true) -> 2
let f14 = function { a = 1; c = "a" } | { a = 2; c = "b" } -> 0 | { b = true } -> 1
