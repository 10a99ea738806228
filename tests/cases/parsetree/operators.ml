let _ = a := b, c
let _ = a, b := c
let _ = x :: y @ z
let _ = x @ y :: z
let _ = a ** b ** c
let _ = - a ** b
let _ = a - b - c
let _ = a || b && c or d & e
let _ = a = b < c > d <> e
let _ = a + b * c / d mod e
let _ = if a then b + c
let _ = if a then b; c
let _ = if a then b else c, d
let _ = !r.field #m
let _ = f x y.(0) ~l:1 ?o:2
let _ = (+) 1 2 + (mod) 3 4
let _ = - 1 + -. 2.5 + - 3l + - 4L + - 5n + - 1.5e3 + -. -2.0
let _ = - 'c' - - "s"
let _ = a.f <- b; c
let _ = a.(i) <- a.[j] <- c
let _ = s.{1} + s.{1, 2} + s.{1, 2, 3} + s.{1, 2, 3, 4}
let _ = s.{1, 2} <- v
let _ = (::) (a, b)
let _ = x <- 1
let _ = begin a end; begin end
let _ = (e : t :> u), (e :> u), (e : t)
