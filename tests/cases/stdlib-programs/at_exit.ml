(* The chain runs the functions registered last first, then flushes every
   output channel; exit ends with its code and Std_exit does not run. *)
let () =
  at_exit (fun () -> print_string "f ran\n");
  at_exit (fun () -> print_string "g ran\n");
  print_string "unflushed before exit\n";
  exit 3
