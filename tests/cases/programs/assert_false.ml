open Io
let f x = if x then 1 else assert false
let () = print_int_line (f true); print_int_line (f false)
