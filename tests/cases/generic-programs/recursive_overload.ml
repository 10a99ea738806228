(* Functions that call themselves, or each other, and use an overloaded
   value: each use of them resolves the overloaded value by its own type. *)
let print = generic print_int | print_string
let rec loop x n = if n = 0 then () else (print x; print_char ' '; loop x (n - 1))
let () = loop 1 2; loop "s" 3; print_newline ()
let rec even x n = if n = 0 then print x else odd x (n - 1)
and odd x n = if n = 0 then print_string "odd" else even x (n - 1)
let () = even 7 4; print_newline (); even "e" 3; print_newline ()
(* Through a function that uses one, and inside a function. *)
let twice y = loop y 2
let () = twice 5; twice "t"; print_newline ()
let local () =
  let rec inner x n = if n > 0 then (print x; inner x (n - 1)) in
  inner 4 2; inner "q" 1
let () = local (); print_newline ()
