open Io
external ( = ) : int -> int -> bool = "%eq"
let () =
  assert (1 = 1);
  print_line "first assertion held";
  assert (1 = 2);
  print_line "not reached"
