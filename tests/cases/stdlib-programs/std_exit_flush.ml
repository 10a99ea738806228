(* A normal end flushes the output channels through Std_exit. *)
let () =
  let oc = open_out "out.txt" in
  output_string oc "in the file\n";
  print_string "not flushed by the program"
