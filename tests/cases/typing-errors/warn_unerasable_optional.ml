let f ?(x = 1) = x
let g ?(x = 1) () = x
