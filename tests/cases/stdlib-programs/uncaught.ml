(* An escaping exception runs the at-exit chain, then the runtime reports
   it and ends with code 2. *)
let () =
  at_exit (fun () -> print_string "chain ran\n");
  print_string "buffered\n";
  failwith "abc"
