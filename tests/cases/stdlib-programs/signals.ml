(* catch_break turns an interrupt into Sys.Break; an ignored interrupt does
   nothing; Sys.signal gives back the behaviour it replaces. The interrupt
   comes from a child process that signals its parent. *)
let interrupt () =
  ignore (Sys.command "sh -c \"kill -INT $PPID\"");
  for _i = 1 to 100000 do ignore (Sys.time ()) done

let () =
  Sys.catch_break true;
  (try interrupt (); print_endline "no Break" with Sys.Break -> print_endline "Break");
  Sys.catch_break false;
  Sys.set_signal Sys.sigint Sys.Signal_ignore;
  interrupt ();
  print_endline "ignored";
  (match Sys.signal Sys.sigint Sys.Signal_default with
   | Sys.Signal_ignore -> print_endline "previous: Signal_ignore"
   | Sys.Signal_default -> print_endline "previous: Signal_default"
   | Sys.Signal_handle _ -> print_endline "previous: Signal_handle")
