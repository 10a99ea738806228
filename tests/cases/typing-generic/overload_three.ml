(* Three cases; a function of an overloaded use is constrained and used at
   each of the three types. *)
external print_int : int -> unit = "%print_int"
external print_string : string -> unit = "%print_string"
external print_float : float -> unit = "%print_float"
let print = generic print_int | print_string | print_float
let twice x = print x; print x
let () = twice 1; twice "s"; twice 1.5
let pair x y = print x; print y
let () = pair 1 "a"; pair 2.5 3
(* Fixed by the body: handed to the structure, not abstracted. *)
let fixed () = print 4
let pairs x = print (x, x)
