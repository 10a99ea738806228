let show name f =
  print_string name;
  print_string ": ";
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s)
   | End_of_file -> print_string "End_of_file");
  print_newline ()

let () =
  show "string_of_float 1.0" (fun () -> string_of_float 1.0);
  show "string_of_float -3.0" (fun () -> string_of_float (-3.0));
  show "string_of_float 0.1" (fun () -> string_of_float 0.1);
  show "string_of_float 1e20" (fun () -> string_of_float 1e20);
  show "string_of_float 0.1234567890123" (fun () -> string_of_float 0.1234567890123);
  show "string_of_float infinity" (fun () -> string_of_float infinity);
  show "string_of_float neg_infinity" (fun () -> string_of_float neg_infinity);
  show "string_of_float max_float" (fun () -> string_of_float max_float);
  show "string_of_float min_float" (fun () -> string_of_float min_float);
  show "string_of_float epsilon_float" (fun () -> string_of_float epsilon_float);
  show "classify nan" (fun () ->
    if classify_float nan = FP_nan then "FP_nan" else "other");
  show "min nan 1.0" (fun () -> string_of_float (min nan 1.0));
  show "min 1.0 nan" (fun () -> string_of_float (min 1.0 nan));
  show "max 2 2 is first" (fun () ->
    let a = "x" and b = "x" in string_of_bool (max a b == a));
  show "abs min_int" (fun () -> string_of_bool (abs min_int = min_int));
  show "abs -5" (fun () -> string_of_int (abs (-5)));
  show "lnot 0" (fun () -> string_of_int (lnot 0));
  show "max_int" (fun () -> string_of_int max_int);
  show "min_int" (fun () -> string_of_int min_int);
  show "char_of_int 256" (fun () -> String.make 1 (char_of_int 256));
  show "char_of_int -1" (fun () -> String.make 1 (char_of_int (-1)));
  show "char_of_int 0 and 255" (fun () ->
    string_of_int (int_of_char (char_of_int 0) + int_of_char (char_of_int 255)));
  show "bool_of_string True" (fun () -> string_of_bool (bool_of_string "True"));
  show "bool_of_string false" (fun () -> string_of_bool (bool_of_string "false"));
  show "int_of_string 0x1F" (fun () -> string_of_int (int_of_string "0x1F"));
  show "int_of_string abc" (fun () -> string_of_int (int_of_string "abc"));
  show "output 0 full" (fun () -> output stdout "ab" 0 2; "");
  show "output at end 0" (fun () -> output stdout "ab" 2 0; "ok");
  show "output 1 full" (fun () -> output stdout "ab" 1 2; "");
  show "input -1" (fun () -> string_of_int (input stdin "ab" (-1) 1));
  show "really_input past end" (fun () -> really_input stdin "ab" 1 2; "");
  show "concat" (fun () -> "ab" ^ "" ^ "cd");
  show "format" (fun () -> string_of_format ("%d" ^^ "-%s"));
  let l = [3; 4] in
  show "[] @ l is l" (fun () -> string_of_bool ([] @ l == l));
  show "l @ [] copies" (fun () -> string_of_bool (l @ [] != l && l @ [] = l))
