let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s)
   | Not_found -> print_string "Not_found");
  print_newline ()

let capacity b = string_of_int b.Buffer.length

let subst s =
  let b = Buffer.create 4 in
  Buffer.add_substitute b (fun name -> "<" ^ String.escaped name ^ ">") s;
  Buffer.contents b

let () =
  show "create 0 and growth" (fun () ->
    let b = Buffer.create 0 in
    let c0 = capacity b in
    Buffer.add_char b 'a';
    let c1 = capacity b in
    Buffer.add_char b 'b';
    let c2 = capacity b in
    Buffer.add_char b 'c';
    let c3 = capacity b in
    String.concat " " [c0; c1; c2; c3; Buffer.contents b]);
  show "create -3" (fun () -> capacity (Buffer.create (-3)));
  show "create huge" (fun () -> capacity (Buffer.create (Sys.max_string_length + 5)));
  show "add_string growth" (fun () ->
    let b = Buffer.create 3 in
    Buffer.add_string b "hello, world";
    capacity b ^ " " ^ Buffer.contents b);
  show "sub" (fun () ->
    let b = Buffer.create 8 in Buffer.add_string b "abcdef"; Buffer.sub b 1 3);
  show "sub bad" (fun () ->
    let b = Buffer.create 8 in Buffer.add_string b "abc"; Buffer.sub b 2 2);
  show "nth" (fun () ->
    let b = Buffer.create 8 in Buffer.add_string b "abc"; String.make 1 (Buffer.nth b 2));
  show "nth at length" (fun () ->
    let b = Buffer.create 8 in Buffer.add_string b "abc"; String.make 1 (Buffer.nth b 3));
  show "add_substring" (fun () ->
    let b = Buffer.create 1 in Buffer.add_substring b "abcdef" 2 3; Buffer.contents b);
  show "add_substring bad" (fun () ->
    let b = Buffer.create 1 in Buffer.add_substring b "abc" 1 3; Buffer.contents b);
  show "add_buffer" (fun () ->
    let a = Buffer.create 1 and b = Buffer.create 1 in
    Buffer.add_string a "xy"; Buffer.add_string b "z"; Buffer.add_buffer b a;
    Buffer.contents b);
  show "clear keeps storage" (fun () ->
    let b = Buffer.create 2 in
    Buffer.add_string b "12345";
    Buffer.clear b;
    capacity b ^ " " ^ string_of_int (Buffer.length b));
  show "reset restores storage" (fun () ->
    let b = Buffer.create 2 in
    Buffer.add_string b "12345";
    Buffer.reset b;
    capacity b ^ " " ^ string_of_int (Buffer.length b));
  show "$HOME/x" (fun () -> subst "$HOME/x");
  show "${a}b" (fun () -> subst "${a}b");
  show "$(a(b))c" (fun () -> subst "$(a(b))c");
  show "\\$a" (fun () -> subst "\\$a");
  show "\\x" (fun () -> subst "a\\x");
  show "trailing \\" (fun () -> subst "ab\\");
  show "trailing $" (fun () -> subst "ab$");
  show "$(a" (fun () -> subst "$(a");
  show "$.-y" (fun () -> subst "$.-y");
  show "Latin-1 letter" (fun () -> subst "$a\233b c");
  show "add_channel" (fun () ->
    let oc = open_out_bin "chan.txt" in
    output_string oc "0123456789";
    close_out oc;
    let ic = open_in_bin "chan.txt" in
    let b = Buffer.create 1 in
    Buffer.add_channel b ic 4;
    let r = (try Buffer.add_channel b ic 10; "no" with End_of_file -> "End_of_file") in
    close_in ic;
    Buffer.contents b ^ " " ^ r ^ " " ^ string_of_int (Buffer.length b));
  show "output_buffer" (fun () ->
    let b = Buffer.create 1 in Buffer.add_string b "out"; Buffer.output_buffer stdout b; "")
