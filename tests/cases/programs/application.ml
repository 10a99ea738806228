open Io
external ( + ) : int -> int -> int = "%addint"
external ( - ) : int -> int -> int = "%subint"
external ( = ) : int -> int -> bool = "%eq"
let add3 a b c = a + b + c
let pick n = if n = 0 then (fun x -> x) else (fun x -> x + n)
let () =
  let p = add3 1 in
  let q = p 2 in
  print_int_line (q 3);
  (* over-application: pick takes one argument and returns a function *)
  print_int_line (pick 5 10);
  print_int_line (pick 0 10);
  let f a = fun b -> fun c -> fun d -> a - b - c - d in
  let g = f 100 in
  let h = g 1 in
  print_int_line (h 2 3);
  print_int_line (g 1 2 3);
  print_int_line ((fun x -> fun y -> x - y) 10 4);
  let apply f x = f x in
  print_int_line (apply add3 1 2 3)
