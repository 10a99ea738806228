(* The cell of the last constant, 3, always fails to the default: the
   switch must still send the values above 3 to the fail action. *)
let last_case_fails = fun x -> match x with (a0, a1, a2) -> match (a0, a1, a2) with
  | (_, _, None) -> 0
  | (-1, `B _, Some false) -> 1
  | (1, `A, _) -> 2
  | (2, `A, Some _) -> 3
  | (3, _, None) -> 4
  | (_, _, Some true) -> 5
  | (0, `B _, _) -> 6
  | _ -> 99
let gaps = function 1 -> 1 | 2 -> 1 | 4 -> 2 | _ -> 3
let dense_chars = function 'a' | 'b' | 'c' | 'd' -> 1 | 'e' -> 2 | _ -> 3
