(* Token scanners and conversions, one line per case: the value read and
   what the input still holds, or the exception. *)
open Scanf

let rest ib = bscanf ib "%s@\000" (fun s -> s)

let case label input fmt show =
  let ib = Scanning.from_string input in
  let text =
    try let v = bscanf ib fmt (fun x -> x) in
      Printf.sprintf "%s rest %S" (show v) (rest ib)
    with
    | Scan_failure s -> "Scan_failure: " ^ s
    | Failure s -> "Failure: " ^ s
    | End_of_file -> "End_of_file" in
  Printf.printf "%-12s %s\n" label text

let int = string_of_int
let str s = Printf.sprintf "%S" s

let () =
  case "d +12" "+12" "%d" int;
  case "d -12" "-12" "%d" int;
  case "d 1_000" "1_000" "%d" int;
  case "d x" "x" "%d" int;
  case "3d" "12345" "%3d" int;
  case "2d sign" "-12345" "%2d" int;
  case "1d sign" "-12" "%1d" int;
  case "i hex" "0x1F" "%i" int;
  case "i oct" "0o17" "%i" int;
  case "i bin" "0b101" "%i" int;
  case "i 012" "012" "%i" int;
  case "i 0" "0" "%i" int;
  case "x ff" "ff" "%x" int;
  case "x 0xff" "0xff" "%x" int;
  case "o 17" "17" "%o" int;
  case "u -1" "-1" "%u" int;
  case "ld" "-7" "%ld" Int32.to_string;
  case "Lx" "ff" "%Lx" Int64.to_string;
  case "nd" "42" "%nd" Nativeint.to_string;
  case "d big" "99999999999" "%d" int;
  case "f 3.5e2" "3.5e2" "%f" string_of_float;
  case "f 1e" "1e" "%f" string_of_float;
  case "f abc" "abc" "%f" string_of_float;
  case "F 35" "35" "%F" string_of_float;
  case "F 35." "35." "%F" string_of_float;
  case "S escapes" "\"a\\tb\"" "%S" str;
  case "S decimal" "\"\\065\"" "%S" str;
  case "S 300" "\"\\300\"" "%S" str;
  case "S joined" "\"ab\\\n   cd\"" "%S" str;
  case "S open" "\"abc" "%S" str;
  case "S no quote" "abc" "%S" str;
  case "C x" "'x'" "%C" (Printf.sprintf "%C");
  case "C newline" "'\\n'" "%C" (Printf.sprintf "%C");
  case "C bare" "x" "%C" (Printf.sprintf "%C");
  case "b true" "true" "%b" string_of_bool;
  case "b falsetto" "falsetto" "%b" string_of_bool;
  case "b yes" "yes" "%b" string_of_bool;
  case "3b" "true" "%3b" string_of_bool;
  case "s spaces" "  ab" "%s" str;
  case "c space" " a" "%c" (Printf.sprintf "%C")
