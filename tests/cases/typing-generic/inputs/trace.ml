external print_int : int -> unit = "%print_int"
external print_string : string -> unit = "%print_string"
let print = generic print_int | print_string
let () = print 1; print "a"
