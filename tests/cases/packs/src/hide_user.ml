let () =
  print_endline (Hide.A.describe 7);
  (try raise (Hide.C.Bad_shape "hidden") with Hide.C.Bad_shape m -> print_endline m);
  match Hide.C.Circle 3 with Hide.C.Circle r -> print_int r; print_newline () | Hide.C.Square _ -> ()
