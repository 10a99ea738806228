let ints l = String.concat " " (List.map string_of_int l)

let rec draws n f = if n = 0 then [] else let x = f () in x :: draws (n - 1) f

let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Division_by_zero -> print_string "Division_by_zero");
  print_newline ()

let () =
  show "default bits" (fun () -> ints (draws 5 Random.bits));
  Random.init 42;
  show "init 42, int 100" (fun () -> ints (draws 8 (fun () -> Random.int 100)));
  show "int 1" (fun () -> ints (draws 3 (fun () -> Random.int 1)));
  show "largest bound" (fun () -> string_of_int (Random.int 0x3FFFFFFF));
  show "bool" (fun () ->
    String.concat " " (draws 6 (fun () -> string_of_bool (Random.bool ()))));
  show "int32" (fun () -> Int32.to_string (Random.int32 1000000000l));
  show "nativeint" (fun () -> Nativeint.to_string (Random.nativeint 1000n));
  show "int64" (fun () -> Int64.to_string (Random.int64 1000000000000L));
  show "float" (fun () ->
    let a = Random.float 1.0 in
    let b = Random.float (-2.0) in
    Printf.sprintf "%.12f %.12f" a b);
  show "replay" (fun () ->
    let saved = Random.get_state () in
    let a = draws 3 Random.bits in
    Random.set_state saved;
    let b = draws 3 Random.bits in
    string_of_bool (a = b));
  show "full_init" (fun () ->
    Random.full_init [| 1; 2; 3 |];
    ints (draws 4 Random.bits));
  show "state" (fun () ->
    let s = Random.State.make [| 7 |] in
    let first = draws 3 (fun () -> Random.State.bits s) in
    let c = Random.State.copy s in
    let a = Random.State.int s 1000 and b = Random.State.int c 1000 in
    ints first ^ " " ^ string_of_int a ^ " " ^ string_of_int b);
  show "state of init" (fun () ->
    Random.init 7;
    ints (draws 3 Random.bits));
  show "int 0" (fun () -> string_of_int (Random.int 0));
  show "int32 0" (fun () -> Int32.to_string (Random.int32 0l));
  show "nativeint 0" (fun () -> Nativeint.to_string (Random.nativeint 0n));
  show "int64 0" (fun () -> Int64.to_string (Random.int64 0L));
  show "full_init empty" (fun () -> Random.full_init [||]; "no error")
