(* A function that calls itself and uses an overloaded value: its own use
   is one of its constraints, and resolving a use of it meets that goal
   again, which loops back to it. *)
external ( = ) : 'a -> 'a -> bool = "%equal"
external print_int : int -> unit = "%print_int"
external print_string : string -> unit = "%print_string"
let print = generic print_int | print_string
external sub : int -> int -> int = "%subint"
let rec loop x n = if n = 0 then () else (print x; loop x (sub n 1))
let () = loop 1 2; loop "s" 2
