{
(* A lexer of the table back end run over string, channel and function
   buffers, with the library's own checks of lexeme ranges. *)
let line lexbuf =
  let p = lexbuf.Lexing.lex_curr_p in
  lexbuf.Lexing.lex_curr_p <-
    { p with Lexing.pos_lnum = p.Lexing.pos_lnum + 1; Lexing.pos_bol = p.Lexing.pos_cnum }
}
rule token = parse
  | [' ' '\t']+ { token lexbuf }
  | '\n' { line lexbuf; token lexbuf }
  | ['a'-'z']+ as id { "ident " ^ id }
  | (['0'-'9']+ as i) ('.' (['0'-'9']+ as f))?
      { "number " ^ i ^ (match f with None -> "" | Some f -> "." ^ f) }
  | '"' ([^ '"']* as s) '"' { "string " ^ string_of_int (String.length s) }
  | eof { "eof" }
and plain = parse
  | ['a'-'z']+ { "word " ^ Lexing.lexeme lexbuf }
  | _ { "char " ^ String.make 1 (Lexing.lexeme_char lexbuf 0) }
  | eof { "eof" }
{
let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s));
  print_newline ()

let pos p =
  string_of_int p.Lexing.pos_lnum ^ ":" ^ string_of_int p.Lexing.pos_bol ^ ":"
  ^ string_of_int p.Lexing.pos_cnum

let all lexer lexbuf =
  let rec loop acc =
    let t = lexer lexbuf in
    let acc =
      (t ^ " @" ^ pos (Lexing.lexeme_start_p lexbuf) ^ "-" ^ pos (Lexing.lexeme_end_p lexbuf)) :: acc in
    if t = "eof" then List.rev acc else loop acc
  in
  String.concat "\n  " (loop [])

let () =
  show "dummy_pos" (fun () -> pos Lexing.dummy_pos);
  show "new buffer" (fun () ->
    let lb = Lexing.from_string "x" in
    pos lb.Lexing.lex_start_p ^ " " ^ pos lb.Lexing.lex_curr_p);
  show "string" (fun () -> all token (Lexing.from_string "abc 12 3.25\n\"q q\" z"));
  show "empty string" (fun () -> all token (Lexing.from_string ""));
  show "plain" (fun () -> all plain (Lexing.from_string "ab+c"));
  show "lexeme bounds" (fun () ->
    let lb = Lexing.from_string "hello" in
    ignore (plain lb);
    Lexing.lexeme lb ^ " " ^ string_of_int (Lexing.lexeme_start lb) ^ " "
    ^ string_of_int (Lexing.lexeme_end lb));
  let lb = Lexing.from_string "hello" in
  show "sub_lexeme" (fun () -> Lexing.sub_lexeme lb 1 3);
  show "sub_lexeme reversed" (fun () -> Lexing.sub_lexeme lb 3 1);
  show "sub_lexeme negative" (fun () -> Lexing.sub_lexeme lb (-2) 1);
  show "sub_lexeme past end" (fun () -> Lexing.sub_lexeme lb 2 6);
  show "sub_lexeme_opt -1" (fun () ->
    match Lexing.sub_lexeme_opt lb (-1) 99 with None -> "None" | Some s -> s);
  show "sub_lexeme_opt past end" (fun () ->
    match Lexing.sub_lexeme_opt lb 0 99 with None -> "None" | Some s -> s);
  show "sub_lexeme_char_opt -1" (fun () ->
    match Lexing.sub_lexeme_char_opt lb (-1) with None -> "None" | Some c -> String.make 1 c);
  show "sub_lexeme_char past end" (fun () -> String.make 1 (Lexing.sub_lexeme_char lb 5));
  show "lexeme out of range" (fun () ->
    lb.Lexing.lex_start_pos <- 4;
    lb.Lexing.lex_curr_pos <- 9;
    Lexing.lexeme lb);
  show "lexeme_char out of range" (fun () -> String.make 1 (Lexing.lexeme_char lb 1));
  let text = String.make 3000 'a' ^ " " ^ String.make 10 'b' in
  show "function buffer" (fun () ->
    let pos_in_text = ref 0 in
    let reads = ref 0 in
    let lb =
      Lexing.from_function (fun buf n ->
        incr reads;
        let k = min n (min 7 (String.length text - !pos_in_text)) in
        String.blit text !pos_in_text buf 0 k;
        pos_in_text := !pos_in_text + k;
        k)
    in
    let a = token lb in
    let grown = String.length lb.Lexing.lex_buffer in
    let b = token lb in
    let c = token lb in
    String.concat " "
      [string_of_int (String.length a); string_of_int grown; b; c;
       string_of_int (lb.Lexing.lex_abs_pos + lb.Lexing.lex_start_pos); string_of_int !reads]);
  show "refill moves the token" (fun () ->
    let text = String.concat "" (Array.to_list (Array.make 300 "12.5 ")) in
    let pos_in_text = ref 0 in
    let lb =
      Lexing.from_function (fun buf n ->
        let k = min n (min 7 (String.length text - !pos_in_text)) in
        String.blit text !pos_in_text buf 0 k;
        pos_in_text := !pos_in_text + k;
        k)
    in
    let same = ref 0 and last = ref "" in
    let rec loop () =
      let t = token lb in
      if t = "number 12.5" then incr same else last := t;
      if t <> "eof" then loop ()
    in
    loop ();
    String.concat " "
      [string_of_int !same; !last; string_of_int (Lexing.lexeme_end lb);
       string_of_int (String.length lb.Lexing.lex_buffer); string_of_int lb.Lexing.lex_abs_pos]);
  show "function at eof" (fun () ->
    let lb = Lexing.from_function (fun _ _ -> 0) in
    lb.Lexing.refill_buff lb;
    string_of_bool lb.Lexing.lex_eof_reached ^ " " ^ string_of_int lb.Lexing.lex_buffer_len);
  show "channel" (fun () ->
    let oc = open_out_bin "input.txt" in
    output_string oc text;
    output_string oc "\n42";
    close_out oc;
    let ic = open_in_bin "input.txt" in
    let lb = Lexing.from_channel ic in
    let a = token lb in
    let b = token lb in
    let c = token lb in
    let d = token lb in
    close_in ic;
    String.concat " "
      [string_of_int (String.length a); b; c; d; pos lb.Lexing.lex_curr_p;
       string_of_int (String.length lb.Lexing.lex_buffer)]);
  show "flush_input" (fun () ->
    let lb = Lexing.from_string "abc def" in
    ignore (token lb);
    Lexing.flush_input lb;
    let e = string_of_int (Lexing.lexeme_end lb) in
    e ^ " " ^ token lb);
  show "empty token" (fun () -> token (Lexing.from_string "+"))
}
