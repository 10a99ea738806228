(* Scanning buffers: look-ahead, counters and sources. *)
open Scanf

let ib_state name ib =
  let at_end = Scanning.end_of_input ib in
  let at_beginning = Scanning.beginning_of_input ib in
  Printf.printf "%s: end=%b beginning=%b\n" name at_end at_beginning

let () =
  ib_state "empty string" (Scanning.from_string "");
  ib_state "ab" (Scanning.from_string "ab");
  Printf.printf "name: %s / %s / %s\n"
    (Scanning.name_of_input (Scanning.from_string "x"))
    (Scanning.name_of_input (Scanning.from_function (fun () -> 'a')))
    (Scanning.name_of_input Scanning.stdin_buffer)

(* %c with width 0 peeks; %n counts the look-ahead it took. *)
let () =
  let ib = Scanning.from_string "ab" in
  bscanf ib "%0c%0c%n" (fun a b n -> Printf.printf "peek %c %c count %d\n" a b n);
  bscanf ib "%c%c%n" (fun a b n -> Printf.printf "read %c %c count %d\n" a b n)

(* Lines are counted as newlines are taken. *)
let () =
  sscanf "x\ny" "%c%l%c%l" (fun _ l1 _ l2 -> Printf.printf "lines %d %d\n" l1 l2)

(* A function source whose failure is not End_of_file: it passes through. *)
let () =
  let ib = Scanning.from_function (fun () -> raise Not_found) in
  (try bscanf ib "%c" (fun _ -> ()) with Not_found -> print_endline "Not_found");
  Printf.printf "end after failure: %b\n"
    (try Scanning.end_of_input ib with Not_found -> false)

(* A file buffer reads the whole file, a line feed included. *)
let () =
  let name = Filename.temp_file "scan" ".txt" in
  let oc = open_out_bin name in
  output_string oc "12 ab\n";
  close_out oc;
  let ib = Scanning.from_file_bin name in
  bscanf ib "%d %s %l%!" (fun n s l -> Printf.printf "file %d %s lines %d\n" n s l);
  Printf.printf "file name kept: %b\n" (Scanning.name_of_input ib = name);
  Sys.remove name
