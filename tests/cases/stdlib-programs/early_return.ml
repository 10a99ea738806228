(* Functions that return before their frame is made, on one side of their
   first test: a base case that falls through from the test or that the test
   jumps to, arguments passed on the stack, a raise from the side with the
   frame, a deep recursion. *)
let rec fib n = if n < 2 then n else fib (n - 1) + fib (n - 2)

type tree = Leaf | Node of tree * tree

let rec make d = if d = 0 then Leaf else Node (make (d - 1), make (d - 1))
let rec count = function Leaf -> 1 | Node (l, r) -> count l + count r

let rec many a b c d e f g h i j =
  if a <= 0 then b + c + d + e + f + g + h + i + j else a + many (a - 1) b c d e f g h i j

exception Negative

let rec checked n = if n > 0 then n + checked (n - 1) else if n = 0 then 0 else raise Negative
let rec depth n = if n = 0 then 0 else 1 + depth (n - 1)

let () =
  Printf.printf "%d %d %d %d %d\n" (fib 20) (count (make 10)) (many 3 1 2 3 4 5 6 7 8 9) (checked 100)
    (depth 100000);
  print_endline (try string_of_int (checked (-1)) with Negative -> "Negative")
