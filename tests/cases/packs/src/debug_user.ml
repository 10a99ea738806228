let () = print_int (P.B.check 1); print_newline (); print_int (P.B.check 41)
