let id x = x
let compose f g x = f (g x)
let pair x y = (x, y)
let rec map f l = match l with [] -> [] | x :: r -> f x :: map f r
let apply_twice f x = f (f x)
let weak = id id
let swap (a, b) = (b, a)
