(* A signal recorded while a C function runs (here the command that sends
   it) is handled when the function returns to compiled code, before the
   next allocation. The handler collects: the young list live across the
   call is moved and its slot in the frame updated; a raise from the
   handler leaves from the call. *)
external full_major : unit -> unit = "dovo_gc_full_major"

let handled = ref 0

let () =
  Sys.set_signal Sys.sigint
    (Sys.Signal_handle (fun _ -> incr handled; full_major (); if !handled = 2 then raise Exit));
  let young = Array.to_list (Array.init 50 (fun i -> i)) in
  ignore (Sys.command "sh -c \"kill -INT $PPID\"");
  let seen = !handled in
  print_int seen; print_newline ();
  print_int (List.fold_left ( + ) 0 young); print_newline ();
  (try ignore (Sys.command "sh -c \"kill -INT $PPID\""); print_endline "no raise"
   with Exit -> print_endline "Exit from the handler");
  print_int (List.length young); print_newline ()
