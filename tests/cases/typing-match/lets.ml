(* Let-bound patterns and function parameters are checked too. *)
let Some x = Some 1
let f (1, y) = y
let g = let [a] = [1] in a
