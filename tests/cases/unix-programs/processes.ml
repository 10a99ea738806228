(* Shell commands on pipes, exit codes and the process table. *)
let status = function
  | Unix.WEXITED n -> Printf.sprintf "WEXITED %d" n
  | Unix.WSIGNALED n -> Printf.sprintf "WSIGNALED %d" n
  | Unix.WSTOPPED n -> Printf.sprintf "WSTOPPED %d" n

(* Lines from the command interpreter may end with a carriage return. *)
let strip s =
  let n = String.length s in
  if n > 0 && s.[n - 1] = '\r' then String.sub s 0 (n - 1) else s

let () =
  let ic = Unix.open_process_in "echo hello" in
  let line = input_line ic in
  let at_end = try ignore (input_line ic); false with End_of_file -> true in
  Printf.printf "read %S, then end: %b\n" (strip line) at_end;
  print_endline (status (Unix.close_process_in ic));
  (try ignore (Unix.close_process_in ic)
   with Unix.Unix_error (Unix.EBADF, cmd, arg) ->
     Printf.printf "again: EBADF %S %S\n" cmd arg);
  (* The command interpreter runs programs only (it has no built-in
     commands), so an exit code comes from a shell run as a program. *)
  print_endline (status (Unix.close_process_in (Unix.open_process_in "sh -c \"exit 3\"")));
  print_endline (status (Unix.system "sh -c \"exit 3\""));
  let ic, oc = Unix.open_process "sort" in
  output_string oc "b\na\n";
  close_out oc;
  let first = strip (input_line ic) in
  let second = strip (input_line ic) in
  Printf.printf "sorted %s %s\n" first second;
  print_endline (status (Unix.close_process (ic, oc)))
