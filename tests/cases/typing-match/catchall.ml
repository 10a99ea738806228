(* Irrefutable cases (variables, tuples and records of them, aliases) make a
   matching exhaustive and every later case unused; a first case is unused
   alone only through its own alternatives or an absent tag. *)
type r = { a : int; b : int list }
type t = A | B of int | C of r
let f1 = function A -> 0 | x -> 1 | B _ -> 2
let f2 = function (A, _) -> 0 | (_ as p, (q : t)) -> 1 | (B 1, C _) -> 2
let f3 = function { a = 0 } -> 0 | { b = l } -> 1
let f4 = function { a = x; b = (_ :: _) } -> x | ({ a = y; b = _ } as all) -> y
let f5 = function x when true -> 0 | A -> 1
let f6 = function (A | A) -> 0 | _ -> 1
let f7 = function (A | B _) as x -> 0 | C { a = (1 | 2 | 1) } -> 1
let f8 (x : [ `P ]) = match x with `Q -> 0 | `P -> 1
let f9 = function `R -> 0 | `R -> 1 | _ -> 2
let f10 = function (B 0 | C _ | A), (_, _) -> 0 | _, (1, 2) -> 1
let f11 = function [] -> 0
let f12 = function (_, []) | ([], _) -> 0
