let rec f x = match x with [] -> 0 | _ :: t -> 1 + f t
let g ?(x = 1) ~y () = (x, y)
let h = g ~y:2 ()
