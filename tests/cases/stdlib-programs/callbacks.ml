(* Values registered with Callback and used from the C stub of
   lib/callback_stub.c: functions called back, an exception raised from C and
   caught here, a later registration under the same name replacing the
   first. *)
external apply : int -> int = "cbtest_apply"
external apply2 : string -> string -> string = "cbtest_apply2"
external raise_from_c : string -> unit = "cbtest_raise"
external catch_in_c : unit -> string = "cbtest_catch"
external registered : string -> bool = "cbtest_registered"

exception Stub_error of string

let () =
  Printf.printf "registered before: %b\n" (registered "twice");
  Callback.register "twice" (fun n -> 2 * n);
  Callback.register "join" (fun a b -> a ^ "+" ^ b);
  Callback.register "fails" (fun () -> failwith "from the callback");
  Callback.register_exception "Stub_error" (Stub_error "");
  Printf.printf "registered after: %b %b\n" (registered "twice") (registered "other");
  Printf.printf "twice 21 = %d\n" (apply 21);
  Printf.printf "join = %s\n" (apply2 "left" "right");
  (try raise_from_c "raised in C"; print_endline "not raised"
   with Stub_error s -> Printf.printf "caught Stub_error %S\n" s);
  Printf.printf "caught in C: %s\n" (catch_in_c ());
  Callback.register "twice" (fun n -> 3 * n);
  Printf.printf "replaced: %d\n" (apply 21);
  (* A Virla exception raised by the callback goes through the C frame. *)
  Callback.register "twice" (fun _ -> raise Not_found);
  (try ignore (apply 1) with Not_found -> print_endline "Not_found through C")
