(* Reads every component of A that the interface exports, and C's. *)
open Io
external raise : exn -> 'a = "%raise"
let () =
  print_int_line A.first;
  print_int_line A.last;
  print_int_line A.pair_b;
  print_int_line (A.succ 41);
  print_line A.Sub.name;
  print_int_line (A.Sub.get ());
  print_line A.Narrow.name;
  let module M = A.Make (struct let v = 21 end) in
  print_int_line M.doubled;
  (match A.A 3 with A.A n -> print_int_line n | A.B -> print_line "B");
  (try raise (A.Err "boom") with A.Err s -> print_line s);
  print_int_line C.first;
  print_int_line C.extra;
  print_line C.Sub.name;
  (try raise (C.Err "from C") with A.Err s -> print_line s)
