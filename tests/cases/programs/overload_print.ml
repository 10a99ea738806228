(* An overloaded print resolved at three types, directly, through a
   constrained function and through a function with two constraints. *)
open Io
external format_float : string -> float -> string = "dovo_format_float"
let print_float x = print_string (format_float "%.2f" x)
let print_bool b = print_string (if b then "true" else "false")
let print = generic print_int | print_string | print_float
let () = print 1; print_newline (); print "two"; print_newline (); print 3.5; print_newline ()
let twice x = print x; print " "; print x; print_newline ()
let () = twice 4; twice "five"; twice 6.25
let pair x y = print x; print ","; print y; print_newline ()
let () = pair 7 "eight"; pair 9.5 10
let rec f x = g x and g x = print x; print_newline ()
let () = f "rec"; g 11
let show = generic | : int -> unit => (fun n -> print "int "; print n; print_newline ())
                   | : bool -> unit => (fun b -> print_bool b; print_newline ())
let () = show 12; show true
