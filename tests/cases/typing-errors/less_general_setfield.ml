external ( + ) : int -> int -> int = "%addint"
type t = {mutable f : 'a. 'a -> 'a}
let g r = r.f <- (fun x -> x)
let h r = r.f <- (fun x -> x + 1)
