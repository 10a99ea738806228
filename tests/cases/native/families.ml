external ( + ) : int -> int -> int = "%addint"
external ( * ) : int -> int -> int = "%mulint"
external ( < ) : int -> int -> bool = "%ltint"
external ( +. ) : float -> float -> float = "%addfloat"
external raise : exn -> 'a = "%raise"
exception Stop of int
type shape = Circle of float | Rect of float * float
let area = function Circle r -> r +. r | Rect (w, h) -> w +. h
let rec sum n acc = if n < 1 then acc else sum (n + -1) (acc + n)
let adder k = fun x -> x + k
let twice f x = f (f x)
let classify = function 0 -> 10 | 1 -> 20 | 2 -> 30 | 3 -> 40 | _ -> 0
let guarded f x = try f x with Stop n -> n
let pair = (1, "two", 3.0)
let rec evens = 0 :: odds and odds = 1 :: evens
