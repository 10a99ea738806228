(* Two cases, each chosen by the type of its use. *)
external print_int : int -> unit = "%print_int"
external print_string : string -> unit = "%print_string"
let print = generic print_int | print_string
let () = print 1; print "one"
(* A use whose type the context leaves open is abstracted. *)
let alias = print
let g = generic 1 | 2.0
