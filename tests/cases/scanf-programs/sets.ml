(* Character sets: the token a set reads, what the input still holds, and
   the stop character that may follow the set. *)
open Scanf

let bad (text : string) : ('a, 'b, 'c, 'd, 'e, 'f) format6 = Obj.magic text

let case label input fmt =
  let ib = Scanning.from_string input in
  let text =
    try
      let tok = bscanf ib fmt (fun s -> s) in
      let rest = bscanf ib "%s@\000" (fun s -> s) in
      Printf.sprintf "%S rest %S" tok rest
    with
    | Scan_failure s -> "Scan_failure: " ^ s
    | Invalid_argument s -> "Invalid_argument: " ^ s
    | End_of_file -> "End_of_file" in
  Printf.printf "%-12s %s\n" label text

let () =
  case "a-c" "abcd" "%[a-c]";
  case "^," "x,y" "%[^,]";
  case "]a" "]a]b" "%[]a]";
  case "^]" "ab]c" "%[^]]";
  case "-a" "-a-b" "%[-a]";
  case "a-" "a-a-b" "%[a-]";
  case "c-a" "cab" "%[c-a]";
  case "a-c-e" "abc-ed" "%[a-c-e]";
  case "digits@;" "12;x" "%[0-9]@;";
  case "digits@; 12x" "12x" "%[0-9]@;";
  case "a-z@x" "abxcd" "%[a-z]@x";
  case "at end" "12" "%[0-9]@;";
  case "width" "abcdef" "%3[a-z]";
  case "empty token" "9ab" "%[a-z]";
  case "unterminated" "abc" (bad "%[abc");
  (* A stop character ends the token whatever the set's form. *)
  case "short@b" "aab;" "%[ab]@b";
  case "neg short@," "x,y;" "%[^;]@,";
  case "neg long@," "x,y;" "%[^;:!?]@,";
  (* The same set and stop list twice: the test is built once and found. *)
  case "again" "12;x" "%[0-9]@;"
