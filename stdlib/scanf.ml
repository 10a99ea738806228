(* Scanf: formatted input.

   The scanning buffers (Scanning) feed the token scanners one character of
   look-ahead at a time; the interpreter (scan_format) walks the text of a
   format at every call and hands the values it scans to the caller's
   receiving function. *)

module Scanning = struct

  type file_name = string

  type scanbuf = {
    mutable eof : bool;
    mutable current_char : char;
    mutable current_char_is_valid : bool;
    mutable char_count : int;
    mutable line_count : int;
    mutable token_count : int;
    mutable get_next_char : unit -> char;
    tokbuf : Buffer.t;
    file_name : file_name;
  }

  let token_buffer_size = 1024

  (* Takes a new character from the source. The end of the source is not
     an error here: it sets [eof] and gives '\000'. *)
  let next_char ib =
    try
      let c = ib.get_next_char () in
      ib.current_char <- c;
      ib.current_char_is_valid <- true;
      ib.char_count <- ib.char_count + 1;
      if c = '\n' then ib.line_count <- ib.line_count + 1;
      c
    with End_of_file ->
      ib.current_char <- '\000';
      ib.current_char_is_valid <- false;
      ib.eof <- true;
      '\000'

  let peek_char ib =
    if ib.current_char_is_valid then ib.current_char else next_char ib

  let checked_peek_char ib =
    let c = peek_char ib in
    if ib.eof then raise End_of_file;
    c

  let invalidate_current_char ib = ib.current_char_is_valid <- false

  let end_of_input ib =
    if not ib.current_char_is_valid then ignore (next_char ib);
    ib.eof

  let eof ib = ib.eof
  let beginning_of_input ib = ib.char_count = 0
  let name_of_input ib = ib.file_name
  let char_count ib = ib.char_count
  let line_count ib = ib.line_count
  let token_count ib = ib.token_count

  let store_char ib c w =
    Buffer.add_char ib.tokbuf c;
    invalidate_current_char ib;
    w - 1

  let skip_char ib w = invalidate_current_char ib; w

  let consume_char ib w = invalidate_current_char ib; w - 1

  let token ib =
    let tok = Buffer.contents ib.tokbuf in
    Buffer.clear ib.tokbuf;
    ib.token_count <- ib.token_count + 1;
    tok

  let reset_token ib = Buffer.reset ib.tokbuf

  let create fname next = {
    eof = false;
    current_char = '\000';
    current_char_is_valid = false;
    char_count = 0;
    line_count = 0;
    token_count = 0;
    get_next_char = next;
    tokbuf = Buffer.create token_buffer_size;
    file_name = fname;
  }

  let from_string s =
    let i = ref 0 in
    let len = String.length s in
    let next () =
      if !i >= len then raise End_of_file;
      let c = String.unsafe_get s !i in
      incr i;
      c in
    create "string input" next

  let from_function = create "function input"

  let chunk_size = 1024

  (* A channel is read a chunk at a time; once the channel has reported its
     end, the source raises without asking it again. *)
  let from_input_channel at_end fname ic =
    let buf = String.create chunk_size in
    let i = ref 0 and lim = ref 0 and ended = ref false in
    let next () =
      if !i < !lim then begin
        let c = String.unsafe_get buf !i in
        incr i;
        c
      end else if !ended then raise End_of_file
      else begin
        lim := input ic buf 0 chunk_size;
        if !lim = 0 then begin ended := true; at_end ic end
        else begin i := 1; String.unsafe_get buf 0 end
      end in
    create fname next

  let close_at_end ic = close_in ic; raise End_of_file
  let raise_at_end _ic = raise End_of_file

  let from_file fname = from_input_channel close_at_end fname (open_in fname)
  let from_file_bin fname =
    from_input_channel close_at_end fname (open_in_bin fname)

  let from_channel = from_input_channel raise_at_end "input channel"

  let stdin_buffer = from_input_channel raise_at_end "stdin" stdin

end

exception Scan_failure of string

type ('a, 'b, 'c, 'd) scanner =
  ('a, Scanning.scanbuf, 'b, 'c, 'a -> 'd, 'd) format6 -> 'c

(* At run time a format is its text. *)
external string_of_fmt : ('a, 'b, 'c, 'd, 'e, 'f) format6 -> string
  = "%identity"
external fmt_of_string : string -> ('a, 'b, 'c, 'd, 'e, 'f) format6
  = "%identity"

external int_of_string : string -> int = "dovo_int_of_string"
external int32_of_string : string -> int32 = "dovo_int32_of_string"
external nativeint_of_string : string -> nativeint
  = "dovo_nativeint_of_string"
external int64_of_string : string -> int64 = "dovo_int64_of_string"
external float_of_string : string -> float = "dovo_float_of_string"

(* The width of a conversion that gives none. *)
let default_width = max_int

(* Errors. *)

let bad_input s = raise (Scan_failure s)
let bad_input_char c = bad_input (String.make 1 c)
let bad_input_escape c =
  bad_input (Printf.sprintf "illegal escape character %C" c)

let bad_format fmt = string_of_fmt fmt

let incomplete_format fmt =
  invalid_arg
    (Printf.sprintf "scanf: premature end of format string ``%s''"
       (bad_format fmt))

let bad_conversion fmt i c =
  invalid_arg
    (Printf.sprintf
       "scanf: bad conversion %%%c, at char number %i in format string ``%s''"
       c i (bad_format fmt))

let format_mismatch_message read spec =
  Printf.sprintf "format read ``%s'' does not match specification ``%s''"
    read spec

let report_bad_input ib exn =
  match exn with
  | Scan_failure s | Failure s ->
      raise
        (Scan_failure
           (Printf.sprintf "scanf: bad input at char number %i: %s"
              (Scanning.char_count ib) s))
  | exn -> raise exn

(* Tokens. *)

let token_string = Scanning.token

let token_char ib = String.get (Scanning.token ib) 0

let token_bool ib =
  match Scanning.token ib with
  | "true" -> true
  | "false" -> false
  | s -> bad_input ("invalid boolean " ^ s)

(* The token with the base prefix of the conversion letter, without a
   leading '+' (the runtime's parsers accept only '-'). *)
let token_int_literal conv ib =
  let tok =
    match conv with
    | 'x' | 'X' -> "0x" ^ Scanning.token ib
    | 'o' -> "0o" ^ Scanning.token ib
    | _ -> Scanning.token ib in
  let len = String.length tok in
  if len > 0 && String.get tok 0 = '+' then String.sub tok 1 (len - 1)
  else tok

let token_int conv ib = int_of_string (token_int_literal conv ib)
let token_int32 conv ib = int32_of_string (token_int_literal conv ib)
let token_nativeint conv ib = nativeint_of_string (token_int_literal conv ib)
let token_int64 conv ib = int64_of_string (token_int_literal conv ib)
let token_float ib = float_of_string (Scanning.token ib)

(* Token scanners: each takes the width the token may still use and
   returns the width left. The loops stop when the width is used up, so an
   explicit width bounds the token even after a sign took its share. *)

let is_digit c = c >= '0' && c <= '9'

let rec scan_digits digitp w ib =
  if w <= 0 then w else
  let c = Scanning.peek_char ib in
  if Scanning.eof ib then w
  else if digitp c then scan_digits digitp (Scanning.store_char ib c w) ib
  else if c = '_' then scan_digits digitp (Scanning.consume_char ib w) ib
  else w

let scan_decimal_digits = scan_digits is_digit

let scan_digits_plus digitp w ib =
  let c = Scanning.checked_peek_char ib in
  if digitp c then scan_digits digitp (Scanning.store_char ib c w) ib
  else bad_input_char c

let scan_decimal_digits_plus = scan_digits_plus is_digit

let scan_binary_int = scan_digits_plus (fun c -> c = '0' || c = '1')
let scan_octal_int = scan_digits_plus (fun c -> c >= '0' && c <= '7')
let scan_hexadecimal_int =
  scan_digits_plus
    (fun c -> is_digit c || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))

let scan_sign w ib =
  match Scanning.checked_peek_char ib with
  | '+' | '-' as c -> Scanning.store_char ib c w
  | _ -> w

(* A decimal number, or a number of another base after its prefix (which
   stays in the token). *)
let scan_unsigned_int w ib =
  match Scanning.checked_peek_char ib with
  | '0' as c ->
      let w = Scanning.store_char ib c w in
      if w <= 0 then w else
      let c = Scanning.peek_char ib in
      if Scanning.eof ib then w else
      begin match c with
      | 'b' -> scan_binary_int (Scanning.store_char ib c w) ib
      | 'o' -> scan_octal_int (Scanning.store_char ib c w) ib
      | 'x' | 'X' -> scan_hexadecimal_int (Scanning.store_char ib c w) ib
      | _ -> scan_decimal_digits w ib
      end
  | _ -> scan_decimal_digits_plus w ib

let scan_int_conversion conv w ib =
  match conv with
  | 'd' -> scan_decimal_digits_plus (scan_sign w ib) ib
  | 'i' -> scan_unsigned_int (scan_sign w ib) ib
  | 'o' -> scan_octal_int w ib
  | 'u' -> scan_decimal_digits_plus w ib
  | _ -> scan_hexadecimal_int w ib

let scan_frac_part w ib =
  if w <= 0 then w else
  let c = Scanning.peek_char ib in
  if Scanning.eof ib then w
  else if is_digit c then scan_decimal_digits (Scanning.store_char ib c w) ib
  else w

let scan_exp_part w ib =
  if w <= 0 then w else
  let c = Scanning.peek_char ib in
  if Scanning.eof ib then w else
  match c with
  | 'e' | 'E' ->
      let w = scan_sign (Scanning.store_char ib c w) ib in
      scan_decimal_digits_plus w ib
  | _ -> w

let scan_float w ib =
  let w = scan_decimal_digits (scan_sign w ib) ib in
  if w <= 0 then w else
  let c = Scanning.peek_char ib in
  if Scanning.eof ib then w
  else if c = '.' then
    scan_exp_part (scan_frac_part (Scanning.store_char ib c w) ib) ib
  else scan_exp_part w ib

let no_dot_or_exponent () =
  bad_input "no dot or exponent part found in float token"

let scan_literal_float w ib =
  let w = scan_decimal_digits_plus (scan_sign w ib) ib in
  if w <= 0 then no_dot_or_exponent () else
  let c = Scanning.peek_char ib in
  if Scanning.eof ib then no_dot_or_exponent () else
  match c with
  | '.' -> scan_exp_part (scan_frac_part (Scanning.store_char ib c w) ib) ib
  | 'e' | 'E' -> scan_exp_part w ib
  | _ -> no_dot_or_exponent ()

let is_white c = c = ' ' || c = '\t' || c = '\n' || c = '\r'

(* "%s": up to whitespace, or, with stop characters, up to the first of
   them, which is consumed. *)
let scan_string stops w ib =
  let rec loop w =
    if w <= 0 then w else
    let c = Scanning.peek_char ib in
    if Scanning.eof ib then w
    else match stops with
    | [] -> if is_white c then w else loop (Scanning.store_char ib c w)
    | _ ->
        if List.mem c stops then Scanning.skip_char ib w
        else loop (Scanning.store_char ib c w) in
  loop w

let scan_char w ib =
  Scanning.store_char ib (Scanning.checked_peek_char ib) w

let char_for_backslash = function
  | 'n' -> '\n'
  | 't' -> '\t'
  | 'b' -> '\b'
  | 'r' -> '\r'
  | c -> c

let char_for_decimal_code c0 c1 c2 =
  let code =
    100 * (Char.code c0 - 48) + 10 * (Char.code c1 - 48)
    + (Char.code c2 - 48) in
  if code > 255 then
    bad_input (Printf.sprintf "bad char \\%c%c%c" c0 c1 c2)
  else Char.chr code

(* The look-ahead is the character after a backslash. *)
let scan_backslash_char w ib =
  if w <= 0 then bad_input "a char" else
  let c = Scanning.peek_char ib in
  if Scanning.eof ib then bad_input "a char" else
  match c with
  | '\\' | '\'' | '"' | 'n' | 't' | 'b' | 'r' ->
      Scanning.store_char ib (char_for_backslash c) w
  | '0' .. '9' ->
      let digit () =
        let c = Scanning.next_char ib in
        if is_digit c then c else bad_input_escape c in
      let c1 = digit () in
      let c2 = digit () in
      Scanning.store_char ib (char_for_decimal_code c c1 c2) (w - 2)
  | c -> bad_input_char c

(* "%C": a character between single quotes, possibly an escape. *)
let scan_quoted_char w ib =
  let rec find_start w =
    if w <= 0 then bad_input "a char" else
    match Scanning.checked_peek_char ib with
    | '\'' -> find_char (Scanning.consume_char ib w)
    | c -> bad_input_escape c
  and find_char w =
    if w <= 0 then bad_input "a char" else
    match Scanning.checked_peek_char ib with
    | '\\' -> find_stop (scan_backslash_char (Scanning.consume_char ib w) ib)
    | c -> find_stop (Scanning.store_char ib c w)
  and find_stop w =
    if w <= 0 then bad_input "a char" else
    match Scanning.checked_peek_char ib with
    | '\'' -> Scanning.consume_char ib w
    | c -> bad_input_escape c in
  find_start w

(* "%S": a string literal between double quotes; its text, escapes
   translated, is the token. A backslash before a newline joins the line
   with the next one, whose leading spaces are dropped. *)
let scan_quoted_string w ib =
  let check_width w = if w <= 0 then bad_input "a string" in
  let rec find_start w =
    check_width w;
    match Scanning.checked_peek_char ib with
    | '"' -> inside (Scanning.consume_char ib w)
    | c -> bad_input_char c
  and inside w =
    check_width w;
    inside_char w (Scanning.checked_peek_char ib)
  and inside_char w c =
    match c with
    | '"' -> Scanning.consume_char ib w
    | '\\' -> after_backslash (Scanning.consume_char ib w)
    | c -> inside (Scanning.store_char ib c w)
  and after_backslash w =
    check_width w;
    match Scanning.checked_peek_char ib with
    | '\n' -> blanks (Scanning.consume_char ib w)
    | _ -> inside (scan_backslash_char w ib)
  and blanks w =
    check_width w;
    match Scanning.checked_peek_char ib with
    | ' ' -> blanks (Scanning.consume_char ib w)
    | c -> inside_char w c in
  find_start w

let scan_bool w ib =
  if w < 4 then bad_input "a boolean" else
  match Scanning.checked_peek_char ib with
  | 'f' -> scan_string [] (min w 5) ib
  | 't' -> scan_string [] (min w 4) ib
  | _ -> bad_input "a boolean"

(* Character sets. *)

type char_set =
  | Pos_set of string
  | Neg_set of string

(* Reads the set text starting at [i], just after the '['; gives the index
   of the closing ']' and the set. A ']' first in the set is a member. *)
let read_char_set fmt i =
  let s = string_of_fmt fmt in
  let lim = String.length s - 1 in
  if i > lim then incomplete_format fmt else
  let negated = String.get s i = '^' in
  let start = if negated then i + 1 else i in
  if start > lim then incomplete_format fmt else
  let rec find_end j =
    if j > lim then incomplete_format fmt
    else if String.get s j = ']' then j
    else find_end (j + 1) in
  let j = find_end (if String.get s start = ']' then start + 1 else start) in
  let text = String.sub s start (j - start) in
  (j, if negated then Neg_set text else Pos_set text)

(* Bit vectors: one bit per character code, 1 for accepted. *)

let set_bit_of_byte b i v = (v lsl i) lor (b land lnot (1 lsl i))
let get_bit_of_byte b i = (b lsr i) land 1
let opposite_bit v = (lnot v) land 1

let set_char_bit v c bit =
  let code = Char.code c in
  let k = code lsr 3 in
  String.set v k
    (Char.chr (set_bit_of_byte (Char.code (String.get v k)) (code land 7) bit))

let get_char_bit v c =
  let code = Char.code c in
  get_bit_of_byte (Char.code (String.get v (code lsr 3))) (code land 7)

(* The listed characters get [bit], all others its opposite. A '-' between
   two characters is a range (a reversed range adds its first character);
   first, last, or after a range, it is a member itself. *)
let make_char_bit_vect bit text =
  let v = String.make 32 (if bit = 1 then '\000' else '\255') in
  let last = String.length text - 1 in
  let rec walk k after_char =
    if k <= last then begin
      let c = String.get text k in
      if c = '-' && after_char && k < last then begin
        let a = String.get text (k - 1) and b = String.get text (k + 1) in
        if a <= b then
          for code = Char.code a to Char.code b do
            set_char_bit v (Char.chr code) bit
          done;
        walk (k + 2) false
      end else begin
        set_char_bit v c bit;
        walk (k + 1) true
      end
    end in
  walk 0 false;
  v

(* A stop character ends the token whatever the set: it is refused by
   every set, negated ones included. *)
let make_pred bit text stops =
  let v = make_char_bit_vect bit text in
  List.iter (fun c -> set_char_bit v c 0) stops;
  fun c -> get_char_bit v c = 1

let make_setp stops = function
  | Pos_set text -> make_pred 1 text stops
  | Neg_set text -> make_pred 0 text stops

let setp_table = Hashtbl.create 7

let find_setp stops set =
  try Hashtbl.find (Hashtbl.find setp_table set) stops
  with Not_found ->
    let setp = make_setp stops set in
    let by_stops =
      try Hashtbl.find setp_table set
      with Not_found ->
        let t = Hashtbl.create 7 in
        Hashtbl.add setp_table set t;
        t in
    Hashtbl.add by_stops stops setp;
    setp

(* Consumes the stop character that must follow a set token, when there is
   one and the input has not ended. *)
let check_char_in stops ib =
  match stops with
  | [] -> ()
  | _ ->
      if not (Scanning.eof ib) then begin
        let c = Scanning.peek_char ib in
        if Scanning.eof ib then ()
        else if List.mem c stops then Scanning.invalidate_current_char ib
        else begin
          let b = Buffer.create 8 in
          List.iter (Buffer.add_char b) stops;
          bad_input
            (Printf.sprintf "looking for one of range %S, found %C"
               (Buffer.contents b) c)
        end
      end

(* Sets of up to three characters without a range are tested by direct
   comparison. *)
let short_set_test text =
  let n = String.length text in
  if n >= 1 && n <= 3 && not (n = 3 && String.get text 1 = '-') then
    Some (fun c -> String.contains text c)
  else None

let scan_chars_in_char_set stops set w ib =
  let accept =
    match set with
    | Pos_set text ->
        (match short_set_test text with
         | Some member ->
             fun c -> member c && not (List.mem c stops)
         | None -> find_setp stops set)
    | Neg_set text ->
        (match short_set_test text with
         | Some member ->
             fun c -> not (member c) && not (List.mem c stops)
         | None -> find_setp stops set) in
  let rec loop w =
    if w <= 0 then w else
    let c = Scanning.peek_char ib in
    if Scanning.eof ib then w
    else if accept c then loop (Scanning.store_char ib c w)
    else w in
  let w = loop w in
  check_char_in stops ib;
  w

(* The interpreter. *)

let skip_whites ib =
  let rec loop () =
    let c = Scanning.peek_char ib in
    if not (Scanning.eof ib) && is_white c then begin
      Scanning.invalidate_current_char ib;
      loop ()
    end in
  loop ()

let check_char ib c =
  let ci = Scanning.checked_peek_char ib in
  if ci = c then Scanning.invalidate_current_char ib
  else bad_input (Printf.sprintf "looking for %C, found %C" c ci)

(* Two formats are compatible when they have the same conversions. *)
let compatible_format_type read spec =
  Printf.summarize_format_type (fmt_of_string read)
  = Printf.summarize_format_type (fmt_of_string spec)

let apply (f : Obj.t) (x : Obj.t) : Obj.t = (Obj.obj f : Obj.t -> Obj.t) x

(* Interprets [fmt] on [ib], giving the readers of the "%r" conversions
   in order. The values reach [f] one step behind the scanning: a value is
   applied when the next one has been scanned, the last one when the
   format is finished; so a failure leaves [f] unapplied to the value just
   before it. *)
let scan_format ib ef fmt (readers : Obj.t array) (f : Obj.t) : Obj.t =
  let fn = ref f and pending = ref None in
  let deliver x =
    (match !pending with
     | Some p -> fn := apply !fn p
     | None -> ());
    pending := Some (Obj.repr x) in
  let reader_index = ref 0 in
  let rec interpret fmt =
    let text = string_of_fmt fmt in
    let lim = String.length text - 1 in
    let rec directive i =
      if i <= lim then
        match String.get text i with
        | ' ' -> skip_whites ib; directive (i + 1)
        | '%' ->
            if i >= lim then incomplete_format fmt
            else conversion false default_width false (i + 1)
        | '@' ->
            if i >= lim then incomplete_format fmt
            else begin check_char ib (String.get text (i + 1));
              directive (i + 2) end
        | c -> check_char ib c; directive (i + 1)
    (* [explicit] tells whether the conversion gave a width. *)
    and conversion skip w explicit i =
      if i > lim then incomplete_format fmt else
      let give x = if not skip then deliver x in
      let next_is_int j =
        j <= lim &&
        (match String.get text j with
         | 'd' | 'i' | 'u' | 'x' | 'X' | 'o' -> true
         | _ -> false) in
      match String.get text i with
      | '_' -> conversion true w explicit (i + 1)
      | '0' .. '9' ->
          let rec digits j n =
            if j <= lim && is_digit (String.get text j) then
              digits (j + 1) (10 * n + Char.code (String.get text j) - 48)
            else (j, n) in
          let j, width = digits i 0 in
          if j > lim then incomplete_format fmt
          else if String.get text j = '.' then begin
            let k, prec = digits (j + 1) 0 in
            conversion skip (width + prec + 1) true k
          end else conversion skip width true j
      | '%' -> check_char ib '%'; directive (i + 1)
      | '!' ->
          if not (Scanning.end_of_input ib) then
            bad_input "end of input not found";
          directive (i + 1)
      | 'd' | 'i' | 'u' | 'x' | 'X' | 'o' as conv ->
          ignore (scan_int_conversion conv w ib);
          give (token_int conv ib);
          directive (i + 1)
      | ('l' | 'n' | 'L') as size when next_is_int (i + 1) ->
          let conv = String.get text (i + 1) in
          ignore (scan_int_conversion conv w ib);
          (match size with
           | 'l' -> give (token_int32 conv ib)
           | 'n' -> give (token_nativeint conv ib)
           | _ -> give (token_int64 conv ib));
          directive (i + 2)
      | 'l' -> give (Scanning.line_count ib); directive (i + 1)
      | 'n' -> give (Scanning.char_count ib); directive (i + 1)
      | 'L' | 'N' -> give (Scanning.token_count ib); directive (i + 1)
      | 'f' | 'e' | 'E' | 'g' | 'G' ->
          ignore (scan_float w ib);
          give (token_float ib);
          directive (i + 1)
      | 'F' ->
          ignore (scan_literal_float w ib);
          give (token_float ib);
          directive (i + 1)
      | 'c' as conv ->
          if not explicit || w = 1 then begin
            ignore (scan_char w ib);
            give (token_char ib)
          end else if w = 0 then give (Scanning.checked_peek_char ib)
          else bad_conversion fmt i conv;
          directive (i + 1)
      | 'C' as conv ->
          if explicit && w <> 1 then bad_conversion fmt i conv;
          ignore (scan_quoted_char w ib);
          give (token_char ib);
          directive (i + 1)
      | 's' ->
          let j, stops = indication (i + 1) in
          ignore (scan_string stops w ib);
          give (token_string ib);
          directive j
      | 'S' ->
          ignore (scan_quoted_string w ib);
          give (token_string ib);
          directive (i + 1)
      | 'b' | 'B' ->
          ignore (scan_bool w ib);
          give (token_bool ib);
          directive (i + 1)
      | '[' ->
          let j, set = read_char_set fmt (i + 1) in
          let k, stops = indication (j + 1) in
          ignore (scan_chars_in_char_set stops set w ib);
          give (token_string ib);
          directive k
      | 'r' as conv ->
          if !reader_index >= Array.length readers then
            bad_conversion fmt i conv;
          let r = readers.(!reader_index) in
          incr reader_index;
          give (apply r (Obj.repr ib));
          directive (i + 1)
      | '{' | '(' as conv ->
          let j =
            Printf.scan_sub_format incomplete_format bad_conversion conv fmt
              (i + 1) in
          let spec = String.sub text (i + 1) (j - i - 3) in
          ignore (scan_quoted_string w ib);
          let read = token_string ib in
          if not (compatible_format_type read spec) then
            bad_input (format_mismatch_message read spec);
          give (fmt_of_string read);
          (* "%(": the input goes on under the format read, whose values
             reach the receiving function after the format itself. *)
          if conv = '(' then interpret (fmt_of_string read);
          directive j
      | c -> bad_conversion fmt i c
    (* A stop indication "@c" after "%s" or a set. *)
    and indication j =
      if j <= lim && String.get text j = '@' then
        if j + 1 > lim then incomplete_format fmt
        else (j + 2, [String.get text (j + 1)])
      else (j, []) in
    directive 0 in
  Scanning.reset_token ib;
  try
    interpret fmt;
    match !pending with
    | Some p -> apply !fn p
    | None -> !fn
  with
  | (Scan_failure _ | Failure _ | End_of_file) as exn -> Obj.repr (ef ib exn)

(* Entry points. *)

(* The number of "%r" conversions of a format, walked with the
   interpreter's own syntax: "@" escapes the next character and "%%" is a
   literal, so a format that formatted output refuses (such as "@%") is
   counted right. The walk stops quietly at a malformed directive; the
   interpreter reports it with its own message when it gets there. *)
let count_readers fmt =
  let text = string_of_fmt fmt in
  let lim = String.length text - 1 in
  let stop _ = lim + 1 in
  let rec directive n i =
    if i > lim then n
    else
      match String.get text i with
      | '%' -> conversion n (i + 1)
      | '@' -> directive n (i + 2)
      | _ -> directive n (i + 1)
  and conversion n i =
    if i > lim then n
    else
      match String.get text i with
      | '_' | '.' | '0' .. '9' -> conversion n (i + 1)
      | 'r' -> directive (n + 1) (i + 1)
      | '[' ->
          let start =
            if i + 1 <= lim && String.get text (i + 1) = '^' then i + 2
            else i + 1 in
          let rec close j =
            if j > lim then j
            else if String.get text j = ']' then j + 1
            else close (j + 1) in
          let first =
            if start <= lim && String.get text start = ']' then start + 1
            else start in
          directive n (close first)
      | '{' | '(' as conv ->
          directive n
            (Printf.scan_sub_format stop (fun _ _ _ -> lim + 1) conv fmt
               (i + 1))
      | _ -> directive n (i + 1) in
  directive 0 0

let kscanf ib ef fmt =
  let go readers f = scan_format ib ef fmt readers (Obj.repr f) in
  let rec collect n acc =
    if n = 0 then
      Obj.repr (fun f -> go (Array.of_list (List.rev acc)) f)
    else Obj.repr (fun (r : Obj.t) -> collect (n - 1) (r :: acc)) in
  match count_readers fmt with
  | 0 -> Obj.magic (fun f -> go [||] f)
  | 1 -> Obj.magic (fun (r1 : Obj.t) f -> go [|r1|] f)
  | 2 -> Obj.magic (fun (r1 : Obj.t) (r2 : Obj.t) f -> go [|r1; r2|] f)
  | 3 ->
      Obj.magic
        (fun (r1 : Obj.t) (r2 : Obj.t) (r3 : Obj.t) f -> go [|r1; r2; r3|] f)
  | n -> Obj.magic (collect n [])

let bscanf ib = kscanf ib report_bad_input

(* One buffer per channel, kept for the program's life: what one call has
   read ahead of the channel (a chunk and a look-ahead character) is the
   input of the next call. The standard input shares [stdin_buffer] with
   [scanf]. Channels are told apart physically. *)
let channel_buffers = ref ([] : (in_channel * Scanning.scanbuf) list)

let buffer_of_channel ic =
  if ic == stdin then Scanning.stdin_buffer else
  try List.assq ic !channel_buffers
  with Not_found ->
    let ib = Scanning.from_channel ic in
    channel_buffers := (ic, ib) :: !channel_buffers;
    ib

let fscanf ic = bscanf (buffer_of_channel ic)

let sscanf s = bscanf (Scanning.from_string s)

let scanf fmt = bscanf Scanning.stdin_buffer fmt

let bscanf_format ib fmt f =
  ignore (scan_quoted_string default_width ib);
  let read = token_string ib in
  let spec = string_of_fmt fmt in
  if compatible_format_type read spec then f (fmt_of_string read)
  else report_bad_input ib (Scan_failure (format_mismatch_message read spec))

let sscanf_format s fmt f = bscanf_format (Scanning.from_string s) fmt f

let quote_string s = "\"" ^ s ^ "\""

let format_from_string s fmt = sscanf_format (quote_string s) fmt (fun x -> x)
