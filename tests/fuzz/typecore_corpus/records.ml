type r = { a : int; mutable b : string }
let v = { a = 1; b = "s" }
let () = v.b <- "t"; ignore (`A 1, [| 1; 2 |], lazy 3)
