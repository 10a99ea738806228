(* Exceptions are named after the unit that defines them: the text of an
   exception is its qualified constructor name and its arguments. *)
exception Two of int * float
exception Many of string * int * float * int list
exception Str of string

let show name f =
  print_string (name ^ ": ");
  print_string (f ());
  print_newline ()

let () =
  show "to_string Two" (fun () -> Printexc.to_string (Two (1, 2.0)));
  show "to_string Many" (fun () -> Printexc.to_string (Many ("q\"", 3, 0.5, [1])));
  show "to_string Str" (fun () -> Printexc.to_string (Str "a\nb"));
  show "to_string Exit" (fun () -> Printexc.to_string Exit);
  show "to_string Undefined" (fun () -> Printexc.to_string Lazy.Undefined);
  show "to_string Queue.Empty" (fun () -> Printexc.to_string Queue.Empty);
  show "to_string Sys.Break" (fun () -> Printexc.to_string Sys.Break);
  show "Printexc.print" (fun () ->
    try Printexc.print (fun () -> raise (Str "x")) () with Str s -> "re-raised " ^ s);
  Printexc.catch (fun () -> raise (Two (3, 0.25))) ()
