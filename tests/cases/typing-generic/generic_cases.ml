(* Annotated and unannotated cases; a case that uses an overloaded value
   has a constrained type. *)
external print_int : int -> unit = "%print_int"
external print_string : string -> unit = "%print_string"
let h = generic | : int => 1 | : float => 2.0 | "s"
let print = generic print_int | print_string
let show = generic | : int -> unit => print_int | (fun x -> print x; print x)
let id = generic | : 'a -> 'a => (fun x -> x)
