(* The flow parameters: kflow* for one constraint, kfrec* for several,
   ofrec* for the alternatives of an overloaded value; each use applies the
   value to its flows. *)
external print_int : int -> unit = "%print_int"
external print_string : string -> unit = "%print_string"
let print = generic print_int | print_string
let one x = print x
let two x y = print x; print y
let () = one 1; two "a" 2
