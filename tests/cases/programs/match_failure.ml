open Io
type t = A | B | C
let name = function A -> "a" | B -> "b"
let () =
  print_line (name A);
  print_line (name C)
