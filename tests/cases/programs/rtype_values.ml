(* Run-time types of predefined and user types, with a ^ reference to a
   run-time type value, and run-time declarations (typedecl). *)
open Io
let rec iter f = function [] -> () | x :: l -> f x; iter f l
let rec show (t : Rtype.type_expr) = match t.Rtype.desc with
  | Rtype.Tvar -> print_string "'a"
  | Rtype.Tarrow (_, a, r) -> print_string "("; show a; print_string " -> "; show r; print_string ")"
  | Rtype.Ttuple l -> print_string "("; show_list l; print_string ")"
  | Rtype.Tconstr ((_, Rtype.Box d), args) ->
      (match args with [] -> () | _ -> print_string "("; show_list args; print_string ") ");
      print_string d.Rtype.type_name
and show_list = function [] -> () | [t] -> show t | t :: l -> show t; print_string ", "; show_list l
type point = { x : int; y : int }
type shape = Circle of int | Rect of point * point
let show_decl (d : Rtype.type_declaration) =
  print_string d.Rtype.type_name; print_string "/"; print_int d.Rtype.type_arity;
  (match d.Rtype.type_kind with
   | Rtype.Type_abstract -> print_string " abstract"
   | Rtype.Type_variant (cs, _) -> print_string " variant"; iter (fun (n, _) -> print_string " "; print_string n) cs
   | Rtype.Type_record (ls, _, _) -> print_string " record"; iter (fun (n, _, _) -> print_string " "; print_string n) ls);
  print_newline ()
let () = show [: int list :]; print_newline ()
let () = show [: int -> string * 'a :]; print_newline ()
let () = show [: shape :]; print_newline ()
let t = [: point :]
let () = show [: ^t list :]; print_newline ()
let () = show_decl (typedecl point); show_decl (typedecl shape); show_decl (typedecl int)
