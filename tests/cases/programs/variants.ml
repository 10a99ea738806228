open Io
external ( + ) : int -> int -> int = "%addint"
external ( * ) : int -> int -> int = "%mulint"
type shape = Circle of int | Rect of int * int | Empty | Unit
type expr = Num of int | Add of expr * expr | Mul of expr * expr | Neg of expr
external ( ~- ) : int -> int = "%negint"
let area = function Circle r -> 3 * r * r | Rect (w, h) -> w * h | Empty -> 0 | Unit -> 1
let rec eval = function
  | Num n -> n
  | Add (a, b) -> eval a + eval b
  | Mul (a, b) -> eval a * eval b
  | Neg e -> - (eval e)
external ( < ) : int -> int -> bool = "%ltint"
let describe = function
  | `Small n when n < 10 -> "small"
  | `Small _ -> "not so small"
  | `Big -> "big"
let () =
  print_int_line (area (Circle 2));
  print_int_line (area (Rect (3, 4)));
  print_int_line (area Empty + area Unit);
  print_int_line (eval (Add (Num 1, Mul (Num 6, Neg (Num 7)))));
  print_line (describe (`Small 3));
  print_line (describe (`Small 30));
  print_line (describe `Big);
  match Some (Rect (1, 2)) with
  | Some (Rect (a, b)) -> print_int_line (a + b)
  | Some _ | None -> print_line "other"
