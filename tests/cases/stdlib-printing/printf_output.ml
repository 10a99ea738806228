let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s));
  print_newline ()

(* A format the compiler did not type: only its run-time text matters. *)
let untyped s : (unit, unit, unit, unit, unit, unit) format6 = Obj.magic s

let () =
  show "percent" (fun () -> Printf.sprintf "%d%%" 5);
  show "fields" (fun () ->
    Printf.sprintf "[%5s][%-5s][%05s][%.1s][%s]" "ab" "ab" "ab" "abc" "");
  show "quoted" (fun () -> Printf.sprintf "%S %C %c %5c" "a\"b" 'x' 'y' 'z');
  show "quoted field" (fun () -> Printf.sprintf "[%6S]" "ab");
  show "floats" (fun () -> Printf.sprintf "%F|%10F|%.2f|%6.2f|%F" 1.0 1.0 3.14159 3.14159 (-2.5));
  show "ints" (fun () -> Printf.sprintf "%x %X %o %u %i %+d % d %04d" 255 255 8 7 (-3) 4 4 7);
  show "unsigned" (fun () -> Printf.sprintf "%N %n %l" (-1) (-1) (-1));
  show "boxed" (fun () -> Printf.sprintf "%ld %nx %Ld %08lx" 7l 255n 9L 255l);
  show "star" (fun () -> Printf.sprintf "[%*d][%*d][%.*f]" 6 42 (-6) 42 2 3.14159);
  show "bools" (fun () -> Printf.sprintf "%B %b" true false);
  show "printers" (fun () ->
    Printf.sprintf "<%a|%t>" (fun () x -> string_of_int (x + 1)) 41 (fun () -> "t"));
  show "subformat" (fun () -> Printf.sprintf "%(%d-%s%)!%d" "%d+%s" 1 "x" 2);
  show "summary" (fun () -> Printf.sprintf "%{%d%s%}|" "%d%s");
  show "bad conversion" (fun () ->
    let bad : (string, unit, string) format = Obj.magic "%y" in
    Printf.sprintf bad);
  show "bad string field" (fun () -> Printf.sprintf "%5.3s" "abc");
  show "premature end" (fun () ->
    let bad : (string, unit, string) format = Obj.magic "ab%" in
    Printf.sprintf bad);
  show "summaries" (fun () ->
    String.concat ","
      (List.map (fun s -> Printf.summarize_format_type (untyped s))
         ["a%db"; "%5.2fx%-8s"; "%ld"; "%_d"; "%*d"; "%(%d%)"; "%{%d%}"; "%%"; "%"]));
  show "summary of %5" (fun () -> Printf.summarize_format_type (untyped "%5"));
  show "scan_sub_format" (fun () ->
    let scan s =
      Printf.scan_sub_format (fun _ -> -1) (fun _ i c -> 1000 * i + Char.code c)
        '(' (untyped s) 2 in
    String.concat " " (List.map (fun s -> string_of_int (scan s))
                         ["%(a%)b"; "%(%{x%}%)"; "%(x%}"; "%(x"]));
  show "index_of_int" (fun () -> ignore (Printf.index_of_int (-3)); "no error");
  show "reused sprintf" (fun () -> let f = Printf.sprintf "<%d>" in f 1 ^ f 2);
  show "ksprintf" (fun () -> string_of_int (Printf.ksprintf String.length "abc%d" 42));
  show "bprintf" (fun () ->
    let b = Buffer.create 4 in
    Printf.bprintf b "%s=%d;" "x" 1;
    Printf.kbprintf Buffer.contents b "%s!%!" "y");
  let p = Printf.printf "%d%d%d%d%d%d%d\n" 1 2 3 4 5 6 in
  print_string "seven arguments: ";
  p 7;
  Printf.printf "no arguments%!\n";
  Printf.fprintf stdout "%s %d\n" "fprintf" 3;
  Printf.ifprintf stdout "%s %d\n" "ifprintf" 3;
  Printf.eprintf "to stderr %d\n%!" 1
