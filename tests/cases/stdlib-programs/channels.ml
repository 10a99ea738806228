let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s)
   | Sys_error _ -> print_string "Sys_error"
   | End_of_file -> print_string "End_of_file");
  print_newline ()

let () =
  show "open_in missing" (fun () -> ignore (open_in "no/such/file"); "opened");
  show "positions" (fun () ->
    let oc = open_out_bin "pos.bin" in
    output_string oc "0123456789";
    let p = pos_out oc in
    seek_out oc 2;
    output_char oc 'X';
    let l = out_channel_length oc in
    let lp = Int64.to_string (LargeFile.pos_out oc) in
    close_out oc;
    let ic = open_in_bin "pos.bin" in
    seek_in ic 1;
    let a = input_char ic in
    let b = input_char ic in
    let q = pos_in ic in
    LargeFile.seek_in ic 9L;
    let c = input_byte ic in
    let n = in_channel_length ic in
    let ln = Int64.to_string (LargeFile.in_channel_length ic) in
    let e = (try ignore (input_char ic); "more" with End_of_file -> "End_of_file") in
    close_in ic;
    String.concat " "
      [string_of_int p; string_of_int l; lp; String.make 1 a; String.make 1 b;
       string_of_int q; string_of_int c; string_of_int n; ln; e]);
  show "values" (fun () ->
    let oc = open_out_bin "values.bin" in
    output_value oc [1; 2; 3];
    output_value oc ("x", 2.5);
    output_binary_int oc (-2);
    output_byte oc 300;
    close_out oc;
    let ic = open_in_bin "values.bin" in
    let (l : int list) = input_value ic in
    let ((s, f) : string * float) = input_value ic in
    let i = input_binary_int ic in
    let b = input_byte ic in
    close_in ic;
    String.concat " "
      [string_of_int (List.length l); s; string_of_float f; string_of_int i; string_of_int b]);
  show "input" (fun () ->
    let oc = open_out_bin "in.txt" in
    output_string oc "abcdef";
    close_out oc;
    let ic = open_in_bin "in.txt" in
    let s = String.make 10 '.' in
    let n = input ic s 2 3 in
    let m = input ic s 0 10 in
    let z = input ic s 0 10 in
    close_in ic;
    String.concat " " [string_of_int n; string_of_int m; string_of_int z; s]);
  show "close twice" (fun () ->
    let oc = open_out "twice.txt" in
    close_out oc;
    close_out_noerr oc;
    let ic = open_in "twice.txt" in
    close_in ic;
    close_in_noerr ic;
    "ok");
  show "output to closed" (fun () ->
    let oc = open_out "closed.txt" in
    close_out oc;
    output_string oc "x";
    flush oc;
    "no error");
  show "flush_all" (fun () -> print_string "buffered "; flush_all (); "flushed");
  show "open_out_gen append" (fun () ->
    let oc = open_out_gen [Open_wronly; Open_append; Open_creat] 0o644 "in.txt" in
    output_string oc "gh";
    close_out oc;
    let ic = open_in "in.txt" in
    let l = input_line ic in
    close_in ic;
    l);
  show "read_line at end" (fun () -> read_line ())
