(* The parser driver over hand-made tables of the grammar

     rule 1  %entry% : '\001' main      (raises YYexit with main's value)
     rule 2  main    : items EOF        ($1)
     rule 3  items   :                  (0)
     rule 4  items   : INT items        ($1 + $2)

   with the terminals EOF 0, the entry marker 1, INT 2 and PLUS 3 (a token
   that no state accepts), and the nonterminals %entry% 0, main 1 and
   items 2. States: 0 shifts the marker to 1; 1 and 3 shift INT to 3 and
   reduce rule 3 on EOF; 4 shifts EOF to 6; 2, 5 and 6 reduce rules 1, 4
   and 2 by default; items goes to 5 from state 3, to 4 otherwise; main
   goes to 2. *)

type token = EOF | PLUS | INT of int

(* Signed 16-bit entries, low byte first. *)
let shorts l =
  let s = String.create (2 * List.length l) in
  let rec fill i = function
    | [] -> ()
    | v :: rest ->
        s.[2 * i] <- Char.chr (v land 255);
        s.[2 * i + 1] <- Char.chr ((v asr 8) land 255);
        fill (i + 1) rest
  in
  fill 0 l;
  s

let log = Buffer.create 256
let note s = Buffer.add_string log s; Buffer.add_char log ' '

let span a b = string_of_int a ^ "-" ^ string_of_int b

(* The tokens of a parse, with the positions 10i to 10i + 3 for token i. *)
let lexer_of tokens =
  let rest = ref tokens and i = ref 0 in
  fun lexbuf ->
    let p = lexbuf.Lexing.lex_curr_p in
    lexbuf.Lexing.lex_start_p <- { p with Lexing.pos_cnum = 10 * !i };
    lexbuf.Lexing.lex_curr_p <- { p with Lexing.pos_cnum = 10 * !i + 3 };
    incr i;
    match !rest with
    | [] -> EOF
    | t :: r -> rest := r; t

let rec tables =
  {
    Parsing.actions =
      [| (fun _ -> failwith "rule 0");
         (fun env -> raise (Parsing.YYexit (Parsing.peek_val env 0)));
         (fun env ->
           note ("main:" ^ span (Parsing.symbol_start ()) (Parsing.symbol_end ()));
           Obj.repr (Parsing.peek_val env 1 : int));
         (fun _ ->
           note ("empty:" ^ span (Parsing.symbol_start ()) (Parsing.symbol_end ()));
           Obj.repr 0);
         (fun env ->
           let n = (Parsing.peek_val env 1 : int) and rest = (Parsing.peek_val env 0 : int) in
           note ("items:" ^ span (Parsing.symbol_start ()) (Parsing.symbol_end ())
                 ^ "/" ^ span (Parsing.rhs_start 1) (Parsing.rhs_end 2));
           if n < 0 then raise Parsing.Parse_error;
           let nested = if n = 100 then parse [INT 5; INT 6] (Lexing.from_string "") else 0 in
           Obj.repr (n + rest + nested)) |];
    Parsing.transl_const = [| 0; 3 |];
    Parsing.transl_block = [| 2 |];
    Parsing.lhs = shorts [0; 0; 1; 2; 2];
    Parsing.len = shorts [0; 2; 2; 0; 2];
    Parsing.defred = shorts [0; 0; 1; 0; 0; 4; 2];
    Parsing.dgoto = shorts [0; 2; 4];
    Parsing.sindex = shorts [1; 2; 0; 2; 5; 0; 0];
    Parsing.rindex = shorts [0; 6; 0; 6; 0; 0; 0];
    Parsing.gindex = shorts [0; 0; 4];
    Parsing.tablesize = 7;
    Parsing.table = shorts [0; 0; 1; 0; 3; 6; 3; 5];
    Parsing.check = shorts [-1; -1; 1; -1; 2; 0; 0; 3];
    Parsing.error_function = (fun msg -> note ("error_function:" ^ msg));
    Parsing.names_const = "EOF\000PLUS\000";
    Parsing.names_block = "INT\000";
  }

and parse tokens lexbuf : int = Parsing.run_parser tables 1 (lexer_of tokens) lexbuf

let show name f =
  Buffer.clear log;
  print_string (name ^ ": ");
  (try print_string (string_of_int (f ())) with
   | Parsing.Parse_error -> print_string "Parse_error"
   | Failure s -> print_string ("Failure " ^ s));
  print_string (" [" ^ Buffer.contents log ^ "]");
  print_newline ()

let lookahead () =
  String.concat " "
    (List.map (fun t -> string_of_bool (Parsing.is_current_lookahead t)) [EOF; PLUS; INT 7])

let () =
  print_endline ("before any failure: " ^ lookahead ());
  show "1 2" (fun () -> parse [INT 1; INT 2] (Lexing.from_string ""));
  show "empty" (fun () -> parse [] (Lexing.from_string ""));
  (* 1 to 150: the stacks grow past 100 entries, and the item 100 runs a
     nested parse (5 + 6) deep in them. *)
  show "150 items" (fun () ->
    Buffer.add_string log "(quiet)";
    let rec up i = if i > 150 then [] else INT i :: up (i + 1) in
    let r = parse (up 1) (Lexing.from_string "") in
    Buffer.clear log;
    r);
  show "nested" (fun () -> parse [INT 1; INT 100; INT 2] (Lexing.from_string ""));
  show "PLUS" (fun () -> parse [INT 1; PLUS; INT 2] (Lexing.from_string ""));
  print_endline ("after PLUS: " ^ lookahead ());
  show "action error" (fun () -> parse [INT 1; INT (-1)] (Lexing.from_string ""));
  print_endline ("after action error: " ^ lookahead ());
  show "again" (fun () -> parse [INT 4] (Lexing.from_string ""));
  Parsing.clear_parser ();
  show "after clear_parser" (fun () -> parse [INT 8] (Lexing.from_string ""))
