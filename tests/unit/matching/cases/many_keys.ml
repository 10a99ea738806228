exception E0
exception E1
exception E2 of int
exception E3
exception E4
exception E5 of string
exception E6
exception E7
exception E8
exception E9
exception E10
external f : int -> int = "f"
let exceptions = fun x ->
  try f x with
  | E0 -> 0 | E1 -> 1 | E2 0 -> 2 | E3 -> 3 | E4 -> 4 | E5 "a" -> 5 | E6 -> 6 | E7 -> 7
  | E8 -> 8 | E9 -> 9 | E2 n -> n | E10 -> 10 | E5 _ -> 11 | E0 -> 12
let strings = function
  | "a" -> 1 | "b" -> 2 | "c" -> 3 | "d" -> 4 | "e" -> 5 | "f" -> 6 | "g" -> 7 | "h" -> 8
  | "i" -> 9 | "b" -> 10 | "j" -> 11 | "" -> 12 | _ -> 0
let chars = function
  | ('a', 0) -> 1 | ('b', _) -> 2 | ('c', 1) -> 3 | ('d', _) -> 4 | ('e', _) -> 5 | ('f', _) -> 6
  | ('g', _) -> 7 | ('h', _) -> 8 | ('i', _) -> 9 | ('a', _) -> 10 | ('c', _) -> 11 | _ -> 0
let floats = function
  | (1.0, _) -> 1 | (2., 0) -> 2 | (3.0, _) -> 3 | (4.0, _) -> 4 | (5.0, _) -> 5 | (6.0, _) -> 6
  | (7.0, _) -> 7 | (8.0, _) -> 8 | (9.0, _) -> 9 | (2.0, _) -> 10 | (0.0, _) -> 11 | (-0.0, _) -> 12
  | _ -> 0
