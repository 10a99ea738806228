let () = print_int (Q.Prims.neg Q.A.base); print_newline ()
