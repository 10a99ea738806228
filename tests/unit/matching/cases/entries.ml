external f : int -> int = "f"
let destructure = fun p -> let (x, Some y) = p in (x, y)
let variable = fun p -> let x = p in x
let multiple = fun a b -> match (f a, f b) with (0, _) -> 1 | (_, 0) -> 2 | _ -> 3
let multiple_var = fun a b -> match (f a, f b) with (0, _) -> 1 | t -> 2
let multiple_fallback = fun a b -> match (a, b) with (0, _) -> 1 | _ -> 2
let nonexhaustive = function 0 -> 1 | 1 -> 2
