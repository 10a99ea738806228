external ( + ) : int -> int -> int = "%addint"
external ( = ) : 'a -> 'a -> bool = "%equal"
external compare : 'a -> 'a -> int = "%compare"
external length : 'a array -> int = "%array_length"
type r = { a : int; mutable b : string; c : float }
let rec fact n = if n = 0 then 1 else fact (n + -1)
let tuple = (1, "two", 3.0)
let nums = [| 1; 2; 3; 4; 5 |]
let short = [| 1; 2 |]
let record x = { a = x; b = "b"; c = 1.5 }
let update r = { r with b = "c" }
let cmp_int (x : int) y = x = y
let cmp_float (x : float) y = x = y
let cmp_string (x : string) y = x = y
let cmp_none x = x = None
let generic_compare = compare
let len = length short
let opt ?(d = 3) x = x + d
let partial = opt 1
let lazy_value = lazy (fact 3)
let check x = assert (x = 1)
