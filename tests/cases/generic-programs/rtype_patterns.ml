(* Run-time type patterns: the first case whose pattern matches the run-time
   type; a repeated variable adds a guard that its occurrences are the same
   run-time value. *)
type point = { x : int; y : int }
let name = function
  | [: int :] -> "int"
  | [: string list :] -> "string list"
  | [: 'a -> 'b :] -> "a function"
  | [: point :] -> "point"
  | [: 'a * 'a :] -> "a pair of one type"
  | [: 'a * 'b :] -> "a pair"
  | [: _ :] -> "something else"
let () =
  List.iter (fun t -> print_endline (name t))
    [[: int :]; [: string list :]; [: int -> bool :]; [: point :]; [: bool * bool :]; [: int * bool :];
     [: float :]]
let a = [: int :]
let () = print_endline (name [: ^a * ^a :])
