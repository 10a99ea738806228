(* Lines without a final newline, empty lines, and lines longer than the
   channel's buffer. *)
let write name s =
  let oc = open_out_bin name in
  output_string oc s;
  close_out oc

let read_all name =
  let ic = open_in_bin name in
  let rec loop n =
    match (try Some (input_line ic) with End_of_file -> None) with
    | Some l ->
        print_string ("line " ^ string_of_int n ^ ": " ^ string_of_int (String.length l));
        if String.length l < 10 then print_string (" [" ^ l ^ "]");
        print_newline ();
        loop (n + 1)
    | None -> print_endline "End_of_file"
  in
  loop 1;
  (try ignore (input_line ic) with End_of_file -> print_endline "End_of_file again");
  close_in ic

let () =
  write "a.txt" "abc";
  read_all "a.txt";
  write "b.txt" "\nx\n\n";
  read_all "b.txt";
  let big = String.make 200000 'y' in
  write "c.txt" (big ^ "\n" ^ big);
  read_all "c.txt";
  let ic = open_in_bin "c.txt" in
  let l = input_line ic in
  print_endline (string_of_bool (l = big));
  close_in ic;
  write "d.txt" "12345";
  let ic = open_in_bin "d.txt" in
  let s = String.make 8 '.' in
  (try really_input ic s 1 7 with End_of_file -> print_endline "End_of_file");
  print_endline s;
  close_in ic
