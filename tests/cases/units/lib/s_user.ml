open Io
external raise : exn -> 'a = "%raise"
let () =
  (match S.N.Tag 5 with S.N.Tag n -> print_int_line n);
  (try raise (S.N.Bad 6) with S.N.Bad n -> print_int_line n);
  (try raise S.After with S.N.Bad _ -> print_line "wrong" | S.After -> print_line "After")
