type t = A | B of int | C
(* The head split alternates between rows with a constant head and rows
   with a wildcard head; each row is confusable with the rows just before
   it, so each run is a piece of its own. *)
let runs = function
  | (0, _, _) -> 0 | (_, 1, _) -> 1 | (_, _, 2) -> 2
  | (3, _, _) -> 3 | (_, 4, _) -> 4 | (_, _, 5) -> 5
  | (6, _, _) -> 6 | (_, 7, _) -> 7
  | _ -> 8
(* Rows not confusable with the rows left over before them join an earlier
   run: (1, 1) and (0, 2) move up past the wildcard rows. *)
let moved = function
  | (0, 1) -> 0 | (_, 2) -> 1 | (1, 1) -> 2 | (_, 3) -> 3 | (0, 2) -> 4 | (x, _) -> x
(* A wildcard row in the middle of the rows, and equal actions. *)
let middle = function
  | (A, 0) -> 0 | (_, 1) -> 1 | (B _, 2) -> 2 | _ -> 3
  | (C, 3) -> 4
let equal_actions = function
  | (A, 0) -> 0 | (_, 1) -> 0 | (B 1, _) -> 0 | (_, 2) -> 1 | (C, _) -> 2 | _ -> 3
