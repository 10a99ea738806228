let x = 1
let f () = x <- 2
