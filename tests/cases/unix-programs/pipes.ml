(* create_process on pipes: the argument vector reaches the child as given
   (blanks and empty strings included), the output is read to the end and
   the child waited for; select on pipes; the failures of a closed pipe
   and of closed descriptors. *)
let status = function
  | Unix.WEXITED n -> Printf.sprintf "WEXITED %d" n
  | Unix.WSIGNALED n -> Printf.sprintf "WSIGNALED %d" n
  | Unix.WSTOPPED n -> Printf.sprintf "WSTOPPED %d" n

let error f =
  try f (); "no error"
  with Unix.Unix_error (e, cmd, arg) ->
    Printf.sprintf "Unix_error (%s, %S, %S)" (Unix.error_message e) cmd arg

let read_all fd =
  let b = Buffer.create 64 and s = String.create 16 in
  let rec loop () =
    let n = Unix.read fd s 0 16 in
    if n > 0 then (Buffer.add_substring b s 0 n; loop ()) in
  loop ();
  Buffer.contents b

let lengths (r, w, e) = Printf.sprintf "%d %d %d" (List.length r) (List.length w) (List.length e)

let run argv =
  let r, w = Unix.pipe () in
  let pid = Unix.create_process argv.(0) argv Unix.stdin w Unix.stderr in
  Unix.close w;
  let text = read_all r in
  Unix.close r;
  let pid', st = Unix.waitpid [] pid in
  Printf.printf "%S, same pid %b, %s\n" text (pid = pid') (status st)

let () =
  run [| "sh"; "-c"; "for a in \"$@\"; do printf '[%s]' \"$a\"; done"; "sh"; "a b"; ""; "c"; "  " |];
  run [| "sh"; "-c"; "printf '%d' $#; exit 7"; "sh"; ""; "" |];
  let r, w = Unix.pipe () in
  Printf.printf "select empty: %s\n" (lengths (Unix.select [r] [] [] 0.0));
  Printf.printf "select writable: %s\n" (lengths (Unix.select [r] [w] [] 0.0));
  ignore (Unix.write w "x" 0 1);
  Printf.printf "select readable: %s\n" (lengths (Unix.select [r] [] [] 1.0));
  Unix.close w;
  let s = String.create 4 in
  let first = Unix.read r s 0 4 in
  let second = Unix.read r s 0 4 in
  Printf.printf "read %d, then %d at the end\n" first second;
  Unix.close r;
  Printf.printf "read closed: %s\n" (error (fun () -> ignore (Unix.read r s 0 1)));
  Printf.printf "close closed: %s\n" (error (fun () -> Unix.close r));
  let r, w = Unix.pipe () in
  Unix.close r;
  Printf.printf "write to a closed pipe: %s\n" (error (fun () -> ignore (Unix.write w "x" 0 1)));
  Unix.close w;
  Printf.printf "missing program: %s\n"
    (error (fun () ->
       ignore (Unix.create_process "no-such-program" [| "no-such-program" |]
                 Unix.stdin Unix.stdout Unix.stderr)))
