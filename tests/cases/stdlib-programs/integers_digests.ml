let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s)
   | Division_by_zero -> print_string "Division_by_zero"
   | End_of_file -> print_string "End_of_file");
  print_newline ()

let () =
  show "Int32.succ max_int" (fun () -> Int32.to_string (Int32.succ Int32.max_int));
  show "Int32.pred min_int" (fun () -> Int32.to_string (Int32.pred Int32.min_int));
  show "Int32.abs min_int" (fun () -> Int32.to_string (Int32.abs Int32.min_int));
  let five = Int32.of_int 5 in
  show "Int32.abs 5 is itself" (fun () -> string_of_bool (Int32.abs five == five));
  show "Int32.abs -5" (fun () -> Int32.to_string (Int32.abs (Int32.of_int (-5))));
  show "Int32.lognot" (fun () -> Int32.to_string (Int32.lognot Int32.zero));
  show "Int32.compare" (fun () ->
    string_of_int (Int32.compare Int32.one Int32.minus_one) ^ " "
    ^ string_of_int (Int32.compare Int32.zero Int32.zero));
  show "Int32.div zero" (fun () -> Int32.to_string (Int32.div Int32.one Int32.zero));
  show "Int32.format" (fun () -> Int32.format "%x" Int32.minus_one);
  show "Int64.to_string min_int" (fun () -> Int64.to_string Int64.min_int);
  show "Int64.max_int" (fun () -> Int64.to_string Int64.max_int);
  show "Int64.lognot zero" (fun () -> string_of_bool (Int64.lognot Int64.zero = Int64.minus_one));
  show "Int64.succ pred" (fun () ->
    Int64.to_string (Int64.succ Int64.max_int) ^ " " ^ Int64.to_string (Int64.pred Int64.zero));
  show "Int64.abs" (fun () ->
    Int64.to_string (Int64.abs (Int64.of_int (-7))) ^ " " ^ Int64.to_string (Int64.abs Int64.min_int));
  show "Int64.rem zero" (fun () -> Int64.to_string (Int64.rem Int64.one Int64.zero));
  show "Nativeint" (fun () ->
    String.concat " "
      [string_of_int Nativeint.size; Nativeint.to_string Nativeint.max_int;
       Nativeint.to_string Nativeint.min_int; Nativeint.to_string (Nativeint.succ Nativeint.max_int);
       Nativeint.to_string (Nativeint.abs Nativeint.min_int);
       Nativeint.to_string (Nativeint.lognot Nativeint.one)]);
  show "Digest empty" (fun () -> Digest.to_hex (Digest.string ""));
  show "Digest abc" (fun () -> Digest.to_hex (Digest.string "abc"));
  show "Digest.substring" (fun () -> Digest.to_hex (Digest.substring "xabcx" 1 3));
  show "Digest.substring at end" (fun () -> Digest.to_hex (Digest.substring "abc" 3 0));
  show "Digest.substring bad" (fun () -> Digest.to_hex (Digest.substring "abc" 2 2));
  show "Digest.to_hex short" (fun () -> Digest.to_hex "short");
  show "Digest.file and output" (fun () ->
    let oc = open_out_bin "data.txt" in
    output_string oc "abc";
    close_out oc;
    let d = Digest.file "data.txt" in
    let oc = open_out_bin "digest.bin" in
    Digest.output oc d;
    output_string oc "tail";
    close_out oc;
    let ic = open_in_bin "digest.bin" in
    let e = Digest.input ic in
    let f = (try ignore (Digest.input ic); "read" with End_of_file -> "End_of_file") in
    close_in ic;
    Digest.to_hex d ^ " " ^ string_of_bool (d = e) ^ " " ^ f);
  show "Digest.file missing" (fun () ->
    try Digest.to_hex (Digest.file "no-such-file") with Sys_error _ -> "Sys_error")
