(* A loopback TCP echo between two processes: this program listens on a
   port the system picks and starts itself again as the client, which
   connects, sends a line and prints what comes back. Then a connection to
   a port nothing listens on is refused. *)
let error f =
  try f (); "no error"
  with Unix.Unix_error (e, cmd, _) -> Printf.sprintf "Unix_error (%s, %S)" (Unix.error_message e) cmd

let loopback port = Unix.ADDR_INET (Unix.inet_addr_loopback, port)

let port_of fd = match Unix.getsockname fd with Unix.ADDR_INET (_, p) -> p | _ -> assert false

let client port =
  let ic, oc = Unix.open_connection (loopback port) in
  output_string oc "hello over tcp\n";
  flush oc;
  let reply = input_line ic in
  Unix.shutdown_connection ic;
  Printf.printf "client got %S\n" reply

let server () =
  let s = Unix.socket Unix.PF_INET Unix.SOCK_STREAM 0 in
  Unix.setsockopt s Unix.SO_REUSEADDR true;
  Unix.bind s (loopback 0);
  Unix.listen s 1;
  let port = port_of s in
  let pid =
    Unix.create_process "virlarun" [| "virlarun"; Sys.argv.(0); "client"; string_of_int port |]
      Unix.stdin Unix.stdout Unix.stderr in
  let c, _ = Unix.accept s in
  let ic = Unix.in_channel_of_descr c and oc = Unix.out_channel_of_descr c in
  let line = input_line ic in
  output_string oc ("echo: " ^ line ^ "\n");
  flush oc;
  let _, st = Unix.waitpid [] pid in
  Printf.printf "server echoed %S, client %s\n" line
    (match st with Unix.WEXITED n -> "exited " ^ string_of_int n | _ -> "killed");
  Unix.close c;
  (* The port stays known once the listening socket is closed: nothing
     listens there any more. *)
  Unix.close s;
  let t = Unix.socket Unix.PF_INET Unix.SOCK_STREAM 0 in
  Printf.printf "closed port: %s\n" (error (fun () -> Unix.connect t (loopback port)));
  Unix.close t

let () =
  if Array.length Sys.argv > 2 && Sys.argv.(1) = "client" then client (int_of_string Sys.argv.(2))
  else server ()
