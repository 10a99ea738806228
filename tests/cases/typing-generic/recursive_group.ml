(* In a recursive group, a use of a member that abstracts an overloaded use
   is abstracted too; without rec it is not a member's use. *)
external print_int : int -> unit = "%print_int"
external print_string : string -> unit = "%print_string"
let print = generic print_int | print_string
let rec f x = g x and g x = print x
let () = f 1; g "s"
let a x = print x and b = 1
