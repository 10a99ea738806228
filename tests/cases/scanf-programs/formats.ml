(* The format interpreter and the entry points. *)
open Scanf

let report label f =
  let text =
    try f () with
    | Scan_failure s -> "Scan_failure: " ^ s
    | Failure s -> "Failure: " ^ s
    | Invalid_argument s -> "Invalid_argument: " ^ s
    | End_of_file -> "End_of_file" in
  Printf.printf "%-14s %s\n" label text

(* Formats that the compiler would refuse, built from their text. *)
let bad (text : string) : ('a, 'b, 'c, 'd, 'e, 'f) format6 = Obj.magic text

let () =
  report "d space s" (fun () ->
    sscanf "12 abc" "%d %s" (fun n s -> Printf.sprintf "%d %S" n s));
  report "d s" (fun () ->
    sscanf "12 abc" "%d%s" (fun n s -> Printf.sprintf "%d %S" n s));
  report "d on x" (fun () -> sscanf "x" "%d" string_of_int);
  report "d on empty" (fun () -> sscanf "" "%d" string_of_int);
  report "lone %" (fun () -> sscanf "1" (bad "%") "");
  report "%_" (fun () -> sscanf "1" (bad "%_") "");
  report "%5" (fun () -> sscanf "1" (bad "%5") "");
  report "%5.2" (fun () -> sscanf "1" (bad "%5.2") "");
  report "%5c" (fun () -> sscanf "a" (bad "%5c") (String.make 1));
  report "%0C" (fun () -> sscanf "'a'" (bad "%0C") (String.make 1));
  report "%y" (fun () -> sscanf "a" (bad "%y") "");
  report "s@:s" (fun () ->
    sscanf "key:value" "%s@:%s" (fun k v -> k ^ "," ^ v));
  report "l" (fun () -> sscanf "a\nb" "%c%c%l" (fun _ _ l -> string_of_int l));
  report "N" (fun () ->
    sscanf "1 2" "%d %d%N" (fun _ _ n -> string_of_int n));
  report "_d d" (fun () -> sscanf "1 2" "%_d %d" string_of_int);
  report "_d d no space" (fun () -> sscanf "1 2" "%_d%d" string_of_int);
  report "! at end" (fun () -> sscanf "" "%!" "ok");
  report "! not at end" (fun () -> sscanf "x" "%!" "ok");
  report "@% and @@" (fun () -> sscanf "%@" (bad "@%@@") "ok");
  report "%%" (fun () -> sscanf "5%" "%d%%" string_of_int);
  report "@% then r" (fun () ->
    sscanf "%7" (bad "@%%r") (fun ib -> bscanf ib "%d" (fun n -> n))
      string_of_int);
  report "literal" (fun () -> sscanf "a-b" "%c+%c" (fun _ _ -> "matched"));
  report "width.prec" (fun () -> sscanf "3.14159" "%3.1f" string_of_float);
  report "r reader" (fun () ->
    sscanf "(7) 8" "%r %d" (fun ib -> bscanf ib "(%d)" (fun n -> n))
      (fun a b -> Printf.sprintf "%d %d" a b));
  report "from_string ok" (fun () ->
    Printf.sprintf (format_from_string "<%d>" "%d") 5);
  report "from_string bad" (fun () ->
    ignore (format_from_string "%d" "%s"); "returned");
  report "{ }" (fun () ->
    sscanf "\"%d\"" "%{%d%}" (fun f -> string_of_format f));
  report "kscanf" (fun () ->
    kscanf (Scanning.from_string "x") (fun _ e -> Printexc.to_string e) "%d"
      string_of_int)

(* Values reach the receiving function one step behind the scanning. *)
let () =
  let receive a =
    print_endline ("got " ^ string_of_int a);
    fun b -> string_of_int b in
  report "behind, fails" (fun () -> sscanf "1 x" "%d %d" receive);
  report "behind" (fun () -> sscanf "1 2" "%d %d" receive)

(* Successive fscanf calls on one channel see the same input. *)
let () =
  let name = Filename.temp_file "scan" ".txt" in
  let oc = open_out_bin name in
  output_string oc "1 2";
  close_out oc;
  let ic = open_in_bin name in
  report "fscanf first" (fun () -> fscanf ic "%d" string_of_int);
  report "fscanf second" (fun () -> fscanf ic " %d" string_of_int);
  report "fscanf third" (fun () -> fscanf ic " %d" string_of_int);
  close_in ic;
  Sys.remove name
