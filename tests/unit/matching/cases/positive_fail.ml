type t = A of int | B of int | C | D | E of t
let entries = function
  | (A 1, _) -> 1
  | (B 2, true) -> 2
  | (_, false) -> 3
  | (C, _) -> 4
  | (A _, true) -> 5
  | (E (A 0), _) -> 6
  | (E C, true) -> 7
  | _ -> 8
let nested = function
  | (E (A 1 | B 1), 0) -> 1
  | (E (C | D), _) -> 2
  | (A _, 1) -> 3
  | (E (A _), 2) -> 4
  | (D, _) -> 5
  | (E _, 3) -> 6
  | ((B _ | C), _) -> 7
let ors = function
  | ((A (1 | 2) | B (3 | 4)), (1 | 2)) -> 1
  | ((A (3 | 4) | C), (3 | 4)) -> 2
  | ((B (1 | 2) | D), (1 | 2)) -> 3
  | ((A (1 | 2) | B (3 | 4)), (3 | 4)) -> 4
  | (E (A 1 | B 2), (1 | 3)) -> 5
  | _ -> 0
let partial = function
  | (A 1, C) -> 1
  | (B _, D) -> 2
  | (A _, E C) -> 3
  | (C, (A _ | B _)) -> 4
