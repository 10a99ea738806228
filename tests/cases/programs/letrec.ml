open Io
external ( + ) : int -> int -> int = "%addint"
external ( - ) : int -> int -> int = "%subint"
external ( = ) : int -> int -> bool = "%eq"
external mul : int -> int -> int = "%mulint"
let rec even n = if n = 0 then true else odd (n - 1)
and odd n = if n = 0 then false else even (n - 1)
let rec ones = 1 :: ones
let rec alternating = 0 :: 1 :: alternating
let rec take n l = if n = 0 then [] else match l with [] -> [] | x :: r -> x :: take (n - 1) r
let rec print_list = function [] -> print_newline () | x :: r -> print_int x; print_list r
type node = { label : int; next : node }
let rec a = { label = 1; next = b } and b = { label = 2; next = a }
let print_bool b = print_line (if b then "true" else "false")
let () =
  print_bool (even 10);
  print_bool (odd 7);
  print_list (take 5 ones);
  print_list (take 5 alternating);
  print_int_line (a.next.next.next.label + b.next.label);
  let rec fact n = if n = 0 then 1 else n * fact (n - 1) and ( * ) = mul in
  print_int_line (fact 10)
