(* Regexp: the regular-expression literals of the extended language.

   The lexer is table-driven: the rules below, turned into tables for the
   library's Lexing engine by virlalex when the library is built, split the
   text of a literal into tokens. Each rule reads on from where the one
   before stopped and carries what it has read so far: the sequence rule
   the tokens of the current sequence (latest first) and the position of
   the parenthesis that opened it (-1 at the top), the quantifier rule the
   token it may wrap, the class and range rules the members read so far and
   the position of the class's "[". Groups nest by recursion of the
   sequence rule. *)

{
type token =
    MetaChar of char
  | Group of string option * token list
  | Escaped of string
  | Quoted of string
  | Quantifier of bool * int * int * token
  | Char of char
  | CharClass of bool * charclass list
  | Comment of string
  | Modifier of string
  | Cluster of string * token list
  | LookAhead of bool * token list
  | LookBehind of bool * token list
  | Independent of token list
  | PBackRef of string
  | Recursive of string option
  | CallOut of int
  | CallOutByName of string
and charclass =
    ClassChar of token
  | ClassPOSIX of bool * string
  | ClassRange of token * token
  | ClassQuoted of string

type typ = {
  num_of_groups : int;
  named_groups : (string * int) list;
  callouts : int list;
  named_callouts : (string * int) list;
}

exception Error of int * int * string
exception Double_defined_group of string
exception Too_many_callouts

(* An error over the text just read *)
let error lexbuf message =
  raise (Error (Lexing.lexeme_start lexbuf, Lexing.lexeme_end lexbuf, message))

(* An error over the character at position p: the parenthesis or bracket
   that opened what the text does not close *)
let error_at p message = raise (Error (p, p + 1, message))

let posix_names =
  ["alpha"; "alnum"; "ascii"; "blank"; "cntrl"; "digit"; "graph"; "lower";
   "print"; "punct"; "space"; "upper"; "word"; "xdigit"]

let posix_class lexbuf positive name =
  if List.mem name posix_names then ClassPOSIX (positive, name)
  else error lexbuf "unknown POSIX class"

(* A quantifier is lazy when a "?" follows it; a lone "?" is greedy. *)
let quantify lexbuf min max t =
  let n = Lexing.lexeme_end lexbuf - Lexing.lexeme_start lexbuf in
  let greedy = n = 1 || Lexing.lexeme_char lexbuf (n - 1) <> '?' in
  Quantifier (greedy, min, max, t)

(* The number of a quantifier bound or a callout. A digit string beyond the
   largest integer fails as int_of_string fails, also where int_of_string
   itself would read it as the smallest integer. *)
let number s =
  let n = int_of_string s in
  if n < 0 then failwith "int_of_string";
  n

let lookaround lexbuf = Lexing.lexeme_char lexbuf 2 = '='
let lookbehind lexbuf = Lexing.lexeme_char lexbuf 3 = '='
}

let word = ['a'-'z' 'A'-'Z' '0'-'9' '_']
let name = ['a'-'z'] word*
let callout_name = ['a'-'z' '_'] word*
let flag = ['i' 'm' 's' 'x']
let flags = flag* ('-' flag*)?
let digits = ['0'-'9']+
let hex = ['0'-'9' 'a'-'f' 'A'-'F']

(* The text after a backslash: the forms of more than one character, or
   else exactly one character. The end of a range takes no class escape. *)
let long_escape =
    ['0'-'9'] ['0'-'9'] ['0'-'9']?
  | 'x' '{' hex* '}'
  | 'x' hex hex?
  | 'c' [^ '/' '\\']
  | ['p' 'P'] '{' [^ '}']+ '}'
  | ['p' 'P'] [^ '/' '\\' '{']
  | 'N' '{' [^ '}']* '}'
  | '\\' ['p' 'P' 'c'] '\\' _
let escape = long_escape | _
let range_escape = long_escape | [^ 'd' 'D' 's' 'S' 'w' 'W']

rule sequence opening acc = parse
  | "\\Q"
      { let q = quoted (Buffer.create 16) lexbuf in
        sequence opening (Quoted q :: acc) lexbuf }
  | '\\' (escape as e) { quantifier opening acc (Escaped e) lexbuf }
  | '\\' eof { error lexbuf "Search pattern not terminated" }
  | '.' { quantifier opening acc (MetaChar '.') lexbuf }
  | ['$' '^' '|'] as c { sequence opening (MetaChar c :: acc) lexbuf }
  | '('
      { let body = sequence (Lexing.lexeme_start lexbuf) [] lexbuf in
        quantifier opening acc (Group (None, body)) lexbuf }
  | "(?P<" (name as n) '>'
      { let body = sequence (Lexing.lexeme_start lexbuf) [] lexbuf in
        sequence opening (Group (Some n, body) :: acc) lexbuf }
  | "(?P=" (name as n) ')' { sequence opening (PBackRef n :: acc) lexbuf }
  | "(?P" (digits as d) ')' { sequence opening (Recursive (Some d) :: acc) lexbuf }
  | "(?R)" { sequence opening (Recursive None :: acc) lexbuf }
  | "(?P>" (name as n) ')' { sequence opening (Recursive (Some n) :: acc) lexbuf }
  | "(?C" (['1'-'9'] ['0'-'9']* as n) ')'
      { sequence opening (CallOut (number n) :: acc) lexbuf }
  | "(?C" (callout_name as n) ')' { sequence opening (CallOutByName n :: acc) lexbuf }
  | "(?#" ([^ ')']* as s) ')' { sequence opening (Comment s :: acc) lexbuf }
  | "(?" (flags as f) ')' { sequence opening (Modifier f :: acc) lexbuf }
  | "(?" (flags as f) ':'
      { let body = sequence (Lexing.lexeme_start lexbuf) [] lexbuf in
        sequence opening (Cluster (f, body) :: acc) lexbuf }
  | "(?=" | "(?!"
      { let positive = lookaround lexbuf in
        let body = sequence (Lexing.lexeme_start lexbuf) [] lexbuf in
        sequence opening (LookAhead (positive, body) :: acc) lexbuf }
  | "(?<=" | "(?<!"
      { let positive = lookbehind lexbuf in
        let body = sequence (Lexing.lexeme_start lexbuf) [] lexbuf in
        sequence opening (LookBehind (positive, body) :: acc) lexbuf }
  | "(?>"
      { let body = sequence (Lexing.lexeme_start lexbuf) [] lexbuf in
        sequence opening (Independent body :: acc) lexbuf }
  | '['
      { let members = members (Lexing.lexeme_start lexbuf) [] lexbuf in
        quantifier opening acc (CharClass (true, members)) lexbuf }
  | "[^"
      { let members = members (Lexing.lexeme_start lexbuf) [] lexbuf in
        quantifier opening acc (CharClass (false, members)) lexbuf }
  | ['*' '+' '?'] { error lexbuf "Quantifier follows nothing in regex" }
  | ')'
      { if opening < 0 then error lexbuf ("Unmatched " ^ Lexing.lexeme lexbuf);
        List.rev acc }
  | eof
      { if opening >= 0 then error_at opening "Unmatched ( in regex";
        List.rev acc }
  | _ as c { quantifier opening acc (Char c) lexbuf }

(* What follows a token that takes a quantifier *)
and quantifier opening acc t = parse
  | '*' '?'? { sequence opening (quantify lexbuf 0 (-1) t :: acc) lexbuf }
  | '+' '?'? { sequence opening (quantify lexbuf 1 (-1) t :: acc) lexbuf }
  | '?' '?'? { sequence opening (quantify lexbuf 0 1 t :: acc) lexbuf }
  | '{' (digits as n) '}' '?'?
      { let n = number n in
        sequence opening (quantify lexbuf n n t :: acc) lexbuf }
  | '{' (digits as n) ",}" '?'?
      { sequence opening (quantify lexbuf (number n) (-1) t :: acc) lexbuf }
  | '{' (digits as n) ',' (digits as m) '}' '?'?
      { let n = number n in
        let m = number m in
        sequence opening (quantify lexbuf n m t :: acc) lexbuf }
  | "" { sequence opening (t :: acc) lexbuf }

(* The members of the class opened at position opening, up to and
   including its "]" *)
and members opening acc = parse
  | ']' { List.rev acc }
  | "[:^" ([^ ':']+ as n) ":]"
      { members opening (posix_class lexbuf false n :: acc) lexbuf }
  | "[:" ([^ ':']+ as n) ":]"
      { members opening (posix_class lexbuf true n :: acc) lexbuf }
  | '[' { error lexbuf "Unmatched [ in regex" }
  | "\\Q"
      { let q = quoted (Buffer.create 16) lexbuf in
        members opening (ClassQuoted q :: acc) lexbuf }
  | '\\' (escape as e) { range opening acc (Escaped e) lexbuf }
  | '\\' eof | eof { error_at opening "Unmatched [ in regex" }
  | _ as c { range opening acc (Char c) lexbuf }

(* What follows a member m that may start a range *)
and range opening acc m = parse
  | '-' ([^ ']' '\\' '['] as c)
      { members opening (ClassRange (m, Char c) :: acc) lexbuf }
  | "-\\Q" { error lexbuf "Invalid range end in character class" }
  | "-\\" (range_escape as e)
      { members opening (ClassRange (m, Escaped e) :: acc) lexbuf }
  | "" { members opening (ClassChar m :: acc) lexbuf }

(* The text after "\Q", up to "\E" or the end of the text *)
and quoted buf = parse
  | "\\E" | eof { Buffer.contents buf }
  | [^ '\\']+ | '\\'
      { Buffer.add_string buf (Lexing.lexeme lexbuf);
        quoted buf lexbuf }

{
let tokens_of_string s = sequence (-1) [] (Lexing.from_string s)

(* The analysis walks the tokens in order, depth first, numbering the groups
   by their opening parentheses; then each callout name, in the order of its
   occurrences, takes the smallest number from 1 up that is neither a
   numeric callout nor given to an earlier name. *)
let typ_of_tokens tokens =
  let groups = ref 0 and named = ref [] and callouts = ref [] and names = ref [] in
  let rec walk = function
    | Group (None, body) -> incr groups; List.iter walk body
    | Group (Some name, body) ->
        if List.mem_assoc name !named then raise (Double_defined_group name);
        incr groups;
        named := (name, !groups) :: !named;
        List.iter walk body
    | Quantifier (_, _, _, t) -> walk t
    | Cluster (_, body) | LookAhead (_, body) | LookBehind (_, body)
    | Independent body -> List.iter walk body
    | CallOut n -> callouts := n :: !callouts
    | CallOutByName name -> names := name :: !names
    | MetaChar _ | Escaped _ | Quoted _ | Char _ | CharClass _ | Comment _
    | Modifier _ | PBackRef _ | Recursive _ -> ()
  in
  List.iter walk tokens;
  let rec free k taken = if List.mem k taken then free (k + 1) taken else k in
  let number (taken, numbered) name =
    let k = free 1 taken in
    if k >= 255 then raise Too_many_callouts;
    (k :: taken, (name, k) :: numbered)
  in
  let _, named_callouts = List.fold_left number (!callouts, []) (List.rev !names) in
  { num_of_groups = !groups; named_groups = !named; callouts = !callouts;
    named_callouts = named_callouts }

let pattern_of_tokens typ tokens =
  let b = Buffer.create 16 in
  let add = Buffer.add_string b in
  let rec token = function
    | MetaChar c | Char c -> Buffer.add_char b c
    | Escaped s -> add "\\"; add s
    | Quoted s -> add "\\Q"; add s; add "\\E"
    | Group (None, body) -> group "(" body
    | Group (Some n, body) -> group ("(?P<" ^ n ^ ">") body
    | Quantifier (greedy, min, max, t) ->
        token t;
        (match min, max with
         | 0, -1 -> add "*"
         | 1, -1 -> add "+"
         | 0, 1 -> add "?"
         | _, -1 -> add "{"; add (string_of_int min); add ",}"
         | _ when min = max -> add "{"; add (string_of_int min); add "}"
         | _ -> add "{"; add (string_of_int min); add ","; add (string_of_int max); add "}");
        if not greedy then add "?"
    | CharClass (positive, members) ->
        add (if positive then "[" else "[^");
        List.iter member members;
        add "]"
    | Comment s -> add "(?#"; add s; add ")"
    | Modifier s -> add "(?"; add s; add ")"
    | Cluster (s, body) -> group ("(?" ^ s ^ ":") body
    | LookAhead (positive, body) -> group (if positive then "(?=" else "(?!") body
    | LookBehind (positive, body) -> group (if positive then "(?<=" else "(?<!") body
    | Independent body -> group "(?>" body
    | PBackRef n -> add "(?P="; add n; add ")"
    | Recursive None -> add "(?R)"
    | Recursive (Some s) ->
        (* A recursion by name keeps its ">": "(?P" name ")" would read
           back as no recursion at all. *)
        add (if s.[0] >= '0' && s.[0] <= '9' then "(?P" else "(?P>");
        add s;
        add ")"
    | CallOut n -> add "(?C"; add (string_of_int n); add ")"
    | CallOutByName n ->
        add "(?C"; add (string_of_int (List.assoc n typ.named_callouts)); add ")"
  and group opening body = add opening; List.iter token body; add ")"
  and member = function
    | ClassChar t -> token t
    | ClassRange (a, z) -> token a; add "-"; token z
    | ClassPOSIX (positive, n) -> add (if positive then "[:" else "[:^"); add n; add ":]"
    | ClassQuoted s -> add "\\Q"; add s; add "\\E"
  in
  List.iter token tokens;
  Buffer.contents b

(* The groups of a match. An index is checked against the array also where
   the caller promises it is in range: the array comes from the matcher, not
   from the literal. *)
class result (typ : typ) (groups : string array) =
  let named = List.map (fun (name, k) -> (name, groups.(k))) typ.named_groups in
  object
    val groups = groups
    val named = named
    method _groups = groups
    method _group i = groups.(i)
    method _unsafe_group i = groups.(i)
    method _named_group name = List.assoc name named
    method _named_groups = named
  end

(* The parameter is a phantom: the type of the object that the function in
   result builds for a literal. *)
type 'a t = { string : string; typ : typ; result : result }
}
