let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s)
   | Not_found -> print_string "Not_found");
  print_newline ()

let codes s =
  String.concat " " (List.map (fun i -> string_of_int (Char.code s.[i]))
                       (Array.to_list (Array.init (String.length s) (fun i -> i))))

let () =
  show "Char.chr 256" (fun () -> String.make 1 (Char.chr 256));
  show "Char.chr 65" (fun () -> String.make 1 (Char.chr 65));
  show "Char.escaped quote" (fun () -> Char.escaped '\'');
  show "Char.escaped dquote" (fun () -> Char.escaped '"');
  show "Char.escaped backslash" (fun () -> Char.escaped '\\');
  show "Char.escaped newline tab" (fun () -> Char.escaped '\n' ^ Char.escaped '\t');
  show "Char.escaped CR" (fun () -> Char.escaped '\r');
  show "Char.escaped 200" (fun () -> Char.escaped '\200');
  show "Char.uppercase 255 247 224" (fun () ->
    codes (String.make 1 (Char.uppercase '\255') ^ String.make 1 (Char.uppercase '\247')
           ^ String.make 1 (Char.uppercase '\224')));
  show "Char.lowercase 215 192 Z" (fun () ->
    codes (String.make 1 (Char.lowercase '\215') ^ String.make 1 (Char.lowercase '\192')
           ^ String.make 1 (Char.lowercase 'Z')));
  show "Char.compare" (fun () -> string_of_int (Char.compare 'a' 'c'));
  show "String.escaped dquote" (fun () -> String.escaped "\"");
  show "String.escaped quote" (fun () -> String.escaped "'");
  show "String.escaped mixed" (fun () -> String.escaped "a\\b\nc\td\001\255");
  let plain = "nothing to escape" in
  show "String.escaped itself" (fun () -> string_of_bool (String.escaped plain == plain));
  show "make" (fun () -> String.make 3 'x');
  show "make -1" (fun () -> String.make (-1) 'x');
  show "sub" (fun () -> String.sub "abcdef" 2 3);
  show "sub bad" (fun () -> String.sub "abc" 2 2);
  show "fill bad" (fun () -> String.fill (String.copy "abc") (-1) 1 'x'; "");
  show "fill" (fun () -> let s = String.copy "abcdef" in String.fill s 1 3 '-'; s);
  show "blit overlap" (fun () -> let s = String.copy "abcdef" in String.blit s 0 s 2 4; s);
  show "blit bad" (fun () -> String.blit "abc" 0 (String.copy "abc") 1 3; "");
  show "concat" (fun () -> String.concat ", " ["a"; "bc"; ""; "d"]);
  show "concat []" (fun () -> String.concat ", " []);
  let one = "single" in
  show "concat one copies" (fun () ->
    let r = String.concat "--" [one] in r ^ " " ^ string_of_bool (r != one));
  show "index" (fun () -> string_of_int (String.index "hello" 'l'));
  show "rindex" (fun () -> string_of_int (String.rindex "hello" 'l'));
  show "index none" (fun () -> string_of_int (String.index "hello" 'z'));
  show "index_from length" (fun () -> string_of_int (String.index_from "abc" 3 'a'));
  show "index_from length+1" (fun () -> string_of_int (String.index_from "abc" 4 'a'));
  show "index_from 1" (fun () -> string_of_int (String.index_from "abca" 1 'a'));
  show "rindex_from -1" (fun () -> string_of_int (String.rindex_from "abc" (-1) 'a'));
  show "rindex_from -2" (fun () -> string_of_int (String.rindex_from "abc" (-2) 'a'));
  show "rindex_from length" (fun () -> string_of_int (String.rindex_from "abc" 3 'a'));
  show "contains" (fun () -> string_of_bool (String.contains "abc" 'c'));
  show "contains_from length" (fun () -> string_of_bool (String.contains_from "abc" 3 'c'));
  show "contains_from bad" (fun () -> string_of_bool (String.contains_from "abc" 4 'c'));
  show "rcontains_from -1" (fun () -> string_of_bool (String.rcontains_from "abc" (-1) 'a'));
  show "rcontains_from 0" (fun () -> string_of_bool (String.rcontains_from "abc" 0 'a'));
  show "uppercase" (fun () -> codes (String.uppercase "abc\233z"));
  show "lowercase" (fun () -> String.lowercase "ABC");
  show "capitalize" (fun () -> String.capitalize "hello world");
  show "uncapitalize" (fun () -> String.uncapitalize "Hello");
  let empty = "" in
  show "capitalize empty is itself" (fun () -> string_of_bool (String.capitalize empty == empty));
  show "compare" (fun () ->
    string_of_int (String.compare "abc" "abd") ^ " " ^ string_of_int (String.compare "b" "a")
    ^ " " ^ string_of_int (String.compare "x" "x"));
  show "iter" (fun () -> let b = Buffer.create 1 in String.iter (fun c -> Buffer.add_char b c; Buffer.add_char b '.') "abc"; Buffer.contents b);
  show "get bad" (fun () -> String.make 1 "abc".[3])
