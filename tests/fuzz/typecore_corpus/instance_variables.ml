let x = 1
let s () = x <- 2
let u () = {< x = 1; y = 2; x = 3 >}
