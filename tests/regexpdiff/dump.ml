(* Reads literals, one a line in hexadecimal, from the file named first on
   the command line, and prints for each its tokens, its analysis and its
   pattern text, or the exception that lexing or analysing it raises, in the
   form that regexp_dump prints for the compiler's own analysis. *)

let text s =
  let b = Buffer.create (String.length s + 2) in
  Buffer.add_char b '"';
  String.iter
    (fun c ->
      if c >= ' ' && c <= '~' && c <> '"' && c <> '\\' then Buffer.add_char b c
      else Buffer.add_string b (Printf.sprintf "\\x%02x" (Char.code c)))
    s;
  Buffer.add_char b '"';
  Buffer.contents b

let char c = text (String.make 1 c)
let bool b = if b then "+" else "-"
let opt = function None -> "-" | Some s -> text s
let list f l = "[" ^ String.concat " " (List.map f l) ^ "]"

let rec token = function
  | Regexp.MetaChar c -> "M" ^ char c
  | Regexp.Group (n, b) -> "G" ^ opt n ^ tokens b
  | Regexp.Escaped s -> "E" ^ text s
  | Regexp.Quoted s -> "Q" ^ text s
  | Regexp.Quantifier (g, min, max, t) ->
      Printf.sprintf "R%s%d,%d(%s)" (bool g) min max (token t)
  | Regexp.Char c -> "C" ^ char c
  | Regexp.CharClass (p, ms) -> "K" ^ bool p ^ list member ms
  | Regexp.Comment s -> "Co" ^ text s
  | Regexp.Modifier s -> "Mo" ^ text s
  | Regexp.Cluster (s, b) -> "Cl" ^ text s ^ tokens b
  | Regexp.LookAhead (p, b) -> "LA" ^ bool p ^ tokens b
  | Regexp.LookBehind (p, b) -> "LB" ^ bool p ^ tokens b
  | Regexp.Independent b -> "I" ^ tokens b
  | Regexp.PBackRef s -> "PB" ^ text s
  | Regexp.Recursive n -> "Re" ^ opt n
  | Regexp.CallOut n -> "CO" ^ string_of_int n
  | Regexp.CallOutByName s -> "CN" ^ text s
and tokens l = list token l
and member = function
  | Regexp.ClassChar t -> "c(" ^ token t ^ ")"
  | Regexp.ClassPOSIX (p, n) -> "p" ^ bool p ^ text n
  | Regexp.ClassRange (a, z) -> "r(" ^ token a ^ " " ^ token z ^ ")"
  | Regexp.ClassQuoted s -> "q" ^ text s

let pair (n, k) = text n ^ "=" ^ string_of_int k

let typ t =
  Printf.sprintf "%d %s %s %s" t.Regexp.num_of_groups (list pair t.Regexp.named_groups)
    (list string_of_int t.Regexp.callouts) (list pair t.Regexp.named_callouts)

let unhex h =
  let digit c = if c <= '9' then Char.code c - 48 else Char.code c - 87 in
  let s = String.create (String.length h / 2) in
  for i = 0 to String.length s - 1 do
    s.[i] <- Char.chr (16 * digit h.[2 * i] + digit h.[2 * i + 1])
  done;
  s

let dump s =
  try
    let ts = Regexp.tokens_of_string s in
    let t = Regexp.typ_of_tokens ts in
    tokens ts ^ " | " ^ typ t ^ " | " ^ text (Regexp.pattern_of_tokens t ts)
  with
  | Regexp.Error (a, b, m) -> Printf.sprintf "Error %d %d %s" a b (text m)
  | Regexp.Double_defined_group n -> "Double_defined_group " ^ text n
  | Regexp.Too_many_callouts -> "Too_many_callouts"
  | Failure m -> "Failure " ^ text m

let () =
  let ic = open_in Sys.argv.(1) in
  (try
     while true do
       print_endline (dump (unhex (input_line ic)))
     done
   with End_of_file -> ());
  close_in ic
