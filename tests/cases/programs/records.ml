open Io
external ( + ) : int -> int -> int = "%addint"
type point = { x : int; y : int }
type account = { name : string; mutable balance : int; mutable ops : int }
type wide = { a : int; b : int; c : int; d : int; e : int; f : int; g : int }
let deposit acc n = acc.balance <- acc.balance + n; acc.ops <- acc.ops + 1
let sum w = w.a + w.b + w.c + w.d + w.e + w.f + w.g
let () =
  let p = { x = 1; y = 2 } in
  let q = { p with y = 20 } in
  print_int_line (p.x + p.y);
  print_int_line (q.x + q.y);
  let acc = { name = "main"; balance = 0; ops = 0 } in
  deposit acc 10; deposit acc 32;
  print_line acc.name;
  print_int_line acc.balance;
  print_int_line acc.ops;
  let w = { a = 1; b = 2; c = 3; d = 4; e = 5; f = 6; g = 7 } in
  (* one field written: copied and updated in place *)
  let w1 = { w with g = 70 } in
  (* two fields written: rebuilt field by field *)
  let w2 = { w with a = 10; b = 20 } in
  print_int_line (sum w);
  print_int_line (sum w1);
  print_int_line (sum w2);
  match q with { x = xx; y = yy } ->
  print_int_line (xx + yy)
