open Io
external raise : exn -> 'a = "%raise"
let test e =
  try raise e with
  | D.Oops n -> print_string "Oops "; print_int_line n
  | D.Other -> print_line "Other"
  | D.M.Inner s -> print_line s
  | D.Last -> print_line "Last"
let () =
  print_int_line (D.add 40 2);
  print_int_line (D.M.neg 5);
  (match D.Green 4 with D.Green n -> print_int_line n | D.Red -> ());
  test (D.Oops 3);
  test D.Other;
  test (D.M.Inner "inner");
  test D.Last
