(* Printf: formatted output to channels, buffers, strings and continuations.

   At run time a format is the string the compiler typed. Printing walks it
   character by character; the arguments are first collected into an array
   of untyped values (their number is counted from the format), so a
   printing function writes nothing until its last argument arrives. *)

external format_int : string -> int -> string = "dovo_format_int"
external format_int32 : string -> int32 -> string = "dovo_int32_format"
external format_nativeint : string -> nativeint -> string
  = "dovo_nativeint_format"
external format_int64 : string -> int64 -> string = "dovo_int64_format"
external format_float : string -> float -> string = "dovo_format_float"

external format_to_string : ('a, 'b, 'c, 'd, 'e, 'f) format6 -> string
  = "%identity"

(* Positions in the argument array of a printing function. *)
module Index = struct
  type index = int

  let index_of_int i =
    if i >= 0 then i
    else failwith ("index_of_int: negative argument " ^ string_of_int i)

  let succ_index = succ

  let add_int_index i idx = idx + i

  let sub fmt idx len = String.sub (format_to_string fmt) idx len

  let to_string fmt = sub fmt 0 (String.length (format_to_string fmt))
end

open Index

(* The counts of a format's arguments: regular ones, skipped ones (under
   the scanner's "_" flag) and readers ("%r"). *)
module Ac = struct
  type ac = {
    mutable ac_rglr : int;
    mutable ac_skip : int;
    mutable ac_rdrs : int;
  }
end

open Ac

let bad_conversion sfmt i c =
  invalid_arg
    ("printf: bad conversion %" ^ String.make 1 c ^ ", at char number "
     ^ string_of_int i ^ " in format string ``" ^ sfmt ^ "''")

let bad_conversion_format fmt i c = bad_conversion (to_string fmt) i c

let incomplete_format fmt =
  invalid_arg
    ("printf: premature end of format string ``" ^ to_string fmt ^ "''")

(* The position just after the "%)" or "%}" that closes the sub-format
   opened by conv, searched from i (just after the opening "%(" or "%{");
   nested levels are passed over whole. *)
let scan_sub_format on_incomplete on_bad_conversion conv fmt i =
  let sfmt = format_to_string fmt in
  let len = String.length sfmt in
  let rec level conv i =
    let close = if conv = '(' then ')' else '}' in
    let rec text j =
      if j >= len then on_incomplete fmt
      else if String.unsafe_get sfmt j = '%' then conversion (succ j)
      else text (succ j)
    and conversion j =
      if j >= len then on_incomplete fmt
      else
        match String.unsafe_get sfmt j with
        | '(' | '{' as c -> text (level c (succ j))
        | ')' | '}' as c ->
            if c = close then succ j else on_bad_conversion fmt i c
        | _ -> text (succ j) in
    text i in
  level conv i

let printf_sub_format_end conv fmt i =
  scan_sub_format incomplete_format bad_conversion_format conv fmt i

(* The walker behind the summary and the count: add_conv is called for
   every argument-taking item, add_char for the characters of a "%{...%}"
   summary; both return the next position. *)
let iter_on_format_args fmt add_conv add_char =
  let sfmt = format_to_string fmt in
  let lim = String.length sfmt - 1 in
  let rec scan_flags skip i =
    if i > lim then incomplete_format fmt
    else
      match String.unsafe_get sfmt i with
      | '*' -> scan_flags skip (add_conv skip i 'i')
      | ' ' | '#' | '+' | '-' | '.' | '0' .. '9' -> scan_flags skip (succ i)
      | '_' -> scan_flags true (succ i)
      | _ -> scan_conv skip i
  and scan_conv skip i =
    if i > lim then incomplete_format fmt
    else
      match String.unsafe_get sfmt i with
      | '%' | '!' -> succ i
      | 's' | 'S' | '[' -> add_conv skip i 's'
      | 'c' | 'C' -> add_conv skip i 'c'
      | 'd' | 'i' | 'o' | 'u' | 'x' | 'X' | 'N' -> add_conv skip i 'i'
      | 'f' | 'e' | 'E' | 'g' | 'G' | 'F' -> add_conv skip i 'f'
      | 'B' | 'b' -> add_conv skip i 'B'
      | 'a' | 'r' | 't' | ')' | '}' as conv -> add_conv skip i conv
      | 'l' | 'n' | 'L' as conv ->
          let j = succ i in
          if j > lim then add_conv skip i 'i'
          else begin
            match String.unsafe_get sfmt j with
            | 'd' | 'i' | 'o' | 'u' | 'x' | 'X' ->
                add_char (add_conv skip i conv) 'i'
            | _ -> add_conv skip i 'i'
          end
      | '(' as conv -> add_conv skip i conv
      | '{' as conv ->
          let j = printf_sub_format_end conv fmt (succ i) in
          let rec summary k =
            if k <= j - 3 then summary (add_char k (String.unsafe_get sfmt k))
          in
          summary (add_conv skip i conv);
          scan_conv skip (j - 1)
      | conv -> bad_conversion sfmt i conv in
  let rec scan_fmt i =
    if i < lim then
      if String.unsafe_get sfmt i = '%' then scan_fmt (scan_flags false (succ i))
      else scan_fmt (succ i) in
  scan_fmt 0

let summarize_format_type fmt =
  let sfmt = format_to_string fmt in
  let b = Buffer.create (String.length sfmt) in
  let add_char i c = Buffer.add_char b c; succ i in
  let add_conv skip i c =
    if skip then Buffer.add_string b "%_" else Buffer.add_char b '%';
    add_char i c in
  iter_on_format_args fmt add_conv add_char;
  Buffer.contents b

let count_arguments_of_format fmt =
  let ac = { ac_rglr = 0; ac_skip = 0; ac_rdrs = 0 } in
  let add_conv skip i c =
    if c <> ')' && c <> '}' then begin
      let inc = if c = 'a' then 2 else 1 in
      if c = 'r' then ac.ac_rdrs <- ac.ac_rdrs + 1;
      if skip then ac.ac_skip <- ac.ac_skip + inc
      else ac.ac_rglr <- ac.ac_rglr + inc
    end;
    succ i in
  let add_char i _ = succ i in
  iter_on_format_args fmt add_conv add_char;
  ac

let total_argument_count fmt =
  let ac = count_arguments_of_format fmt in
  ac.ac_rglr + ac.ac_skip + ac.ac_rdrs

(* A function of the format's arguments that stores them in an array and
   then runs kpr. Up to six arguments are taken by a function of exactly
   that many; more are gathered in a list, the last at its head. *)
(* The format printed last and its count: a program prints through a few
   constant formats over and over, and counting walks the whole format.
   The pair is replaced in one store, so that a printing function run in
   between (by a signal handler) never leaves a count with another format. *)
let last_counted = ref ("", 0)

let cached_argument_count fmt =
  let sfmt = format_to_string fmt in
  let last, count = !last_counted in
  if sfmt == last then count
  else begin
    let count = total_argument_count fmt in
    last_counted := (sfmt, count);
    count
  end

let collect_arguments kpr fmt =
  let make n = Array.make n (Obj.repr 0) in
  match cached_argument_count fmt with
  | 0 -> Obj.magic (kpr fmt [||])
  | 1 ->
      Obj.magic (fun x ->
        let a = make 1 in
        a.(0) <- Obj.repr x;
        kpr fmt a)
  | 2 ->
      Obj.magic (fun x y ->
        let a = make 2 in
        a.(0) <- Obj.repr x; a.(1) <- Obj.repr y;
        kpr fmt a)
  | 3 ->
      Obj.magic (fun x y z ->
        let a = make 3 in
        a.(0) <- Obj.repr x; a.(1) <- Obj.repr y; a.(2) <- Obj.repr z;
        kpr fmt a)
  | 4 ->
      Obj.magic (fun x y z t ->
        let a = make 4 in
        a.(0) <- Obj.repr x; a.(1) <- Obj.repr y; a.(2) <- Obj.repr z;
        a.(3) <- Obj.repr t;
        kpr fmt a)
  | 5 ->
      Obj.magic (fun x y z t u ->
        let a = make 5 in
        a.(0) <- Obj.repr x; a.(1) <- Obj.repr y; a.(2) <- Obj.repr z;
        a.(3) <- Obj.repr t; a.(4) <- Obj.repr u;
        kpr fmt a)
  | 6 ->
      Obj.magic (fun x y z t u v ->
        let a = make 6 in
        a.(0) <- Obj.repr x; a.(1) <- Obj.repr y; a.(2) <- Obj.repr z;
        a.(3) <- Obj.repr t; a.(4) <- Obj.repr u; a.(5) <- Obj.repr v;
        kpr fmt a)
  | n ->
      let rec gather i args =
        if i >= n then begin
          let a = make n in
          let rec store i = function
            | [] -> ()
            | x :: l -> a.(n - i - 1) <- x; store (succ i) l in
          store 0 args;
          Obj.magic (kpr fmt a)
        end
        else Obj.magic (fun x -> gather (succ i) (Obj.repr x :: args)) in
      gather 0 []

(* The rebuilt specification of the conversion from the "%" at start to the
   conversion character at stop, each "*" replaced by its number: without
   a "*", the conversion's own text. *)
let extract_format fmt start stop widths =
  let sfmt = format_to_string fmt in
  if widths = [] then String.sub sfmt start (stop - start + 1)
  else begin
    let b = Buffer.create (stop - start + 1 + 8) in
    Buffer.add_char b '%';
    let rec fill i widths =
      if i <= stop then
        match String.unsafe_get sfmt i, widths with
        | '*', w :: rest -> Buffer.add_string b (string_of_int w); fill (succ i) rest
        | c, _ -> Buffer.add_char b c; fill (succ i) widths in
    fill (succ start) (List.rev widths);
    Buffer.contents b
  end

(* As extract_format, the last character made "u" for the conversions that
   print an int as an unsigned word ("%N", and "%l", "%n", "%L" alone). *)
let extract_format_unsigned fmt start stop widths =
  let spec = extract_format fmt start stop widths in
  String.set spec (String.length spec - 1) 'u';
  spec

(* The string s in the field of the "%s" or "%S" specification spec: the
   width is the number from the first digit 1 to 9 to the end; "-" aligns
   left. A string longer than the width is written whole. *)
let format_string spec s =
  let len = String.length spec in
  let rec parse left i =
    if i >= len then left, 0
    else
      match String.unsafe_get spec i with
      | '1' .. '9' ->
          let width =
            try int_of_string (String.sub spec i (len - i - 1))
            with Failure _ -> bad_conversion spec 0 's' in
          left, width
      | '-' -> parse true (succ i)
      | _ -> parse left (succ i) in
  let left, width = parse false 1 in
  let slen = String.length s in
  if width <= slen then s
  else begin
    let res = String.make width ' ' in
    if left then String.blit s 0 res 0 slen
    else String.blit s 0 res (width - slen) slen;
    res
  end

(* Decodes the conversion at the "%" at pos, takes its arguments from args
   from index n on and calls the continuation for its kind with the next
   index and the position after the conversion. *)
let decode_conversion fmt args n pos on_string on_printer on_thunk on_flush
    on_subformat =
  let sfmt = format_to_string fmt in
  let len = String.length sfmt in
  let get_arg n = Obj.magic (Array.get args n) in
  let rec scan_flags n widths i =
    if i >= len then incomplete_format fmt
    else
      match String.unsafe_get sfmt i with
      | '*' ->
          let (width : int) = get_arg n in
          scan_flags (succ_index n) (width :: widths) (succ i)
      | ' ' | '#' | '+' | '-' | '.' | '0' .. '9' ->
          scan_flags n widths (succ i)
      | _ -> scan_conv n widths i
  and scan_conv n widths i =
    match String.unsafe_get sfmt i with
    | '%' -> on_string n "%" (succ i)
    | 's' | 'S' as conv ->
        let (x : string) = get_arg n in
        let x = if conv = 's' then x else "\"" ^ String.escaped x ^ "\"" in
        let s =
          if i = succ pos then x
          else format_string (extract_format fmt pos i widths) x in
        on_string (succ_index n) s (succ i)
    | 'c' | 'C' as conv ->
        let (x : char) = get_arg n in
        let s =
          if conv = 'c' then String.make 1 x else "'" ^ Char.escaped x ^ "'" in
        on_string (succ_index n) s (succ i)
    | 'd' | 'i' | 'o' | 'u' | 'x' | 'X' ->
        let (x : int) = get_arg n in
        on_string (succ_index n)
          (format_int (extract_format fmt pos i widths) x) (succ i)
    | 'N' ->
        let (x : int) = get_arg n in
        on_string (succ_index n)
          (format_int (extract_format_unsigned fmt pos i widths) x) (succ i)
    | 'f' | 'e' | 'E' | 'g' | 'G' ->
        let (x : float) = get_arg n in
        on_string (succ_index n)
          (format_float (extract_format fmt pos i widths) x) (succ i)
    | 'F' ->
        let (x : float) = get_arg n in
        on_string (succ_index n) (string_of_float x) (succ i)
    | 'B' | 'b' ->
        let (x : bool) = get_arg n in
        on_string (succ_index n) (string_of_bool x) (succ i)
    | 'a' ->
        let printer = get_arg n in
        let n = succ_index n in
        let arg = get_arg n in
        on_printer (succ_index n) printer arg (succ i)
    | 't' ->
        let printer = get_arg n in
        on_thunk (succ_index n) printer (succ i)
    | 'l' | 'n' | 'L' as conv ->
        let j = succ i in
        let integer =
          j < len &&
          (match String.unsafe_get sfmt j with
           | 'd' | 'i' | 'o' | 'u' | 'x' | 'X' -> true
           | _ -> false) in
        if integer then begin
          let spec = extract_format fmt pos j widths in
          let s =
            match conv with
            | 'l' -> let (x : int32) = get_arg n in format_int32 spec x
            | 'n' -> let (x : nativeint) = get_arg n in format_nativeint spec x
            | _ -> let (x : int64) = get_arg n in format_int64 spec x in
          on_string (succ_index n) s (succ j)
        end
        else begin
          let (x : int) = get_arg n in
          on_string (succ_index n)
            (format_int (extract_format_unsigned fmt pos i widths) x) (succ i)
        end
    | '!' -> on_flush n (succ i)
    | '(' | '{' as conv ->
        let xf = get_arg n in
        let j = printf_sub_format_end conv fmt (succ i) in
        if conv = '{' then on_string (succ_index n) (summarize_format_type xf) j
        else on_subformat (succ_index n) xf j
    | ')' -> on_string n "" (succ i)
    | conv -> bad_conversion_format fmt i conv in
  scan_flags n [] (succ pos)

(* The engine of every printing function: make_destination builds the
   destination once the format is known; k receives it at the end. With
   to_string, "%a" and "%t" printers return their text instead of writing
   it to the destination. *)
let make_printer to_string make_destination write_substring write_string
    flush k fmt =
  let out = make_destination fmt in
  let rec print k n fmt args =
    let sfmt = format_to_string fmt in
    let len = String.length sfmt in
    (* Literal text is written a run at a time, up to the next "%". *)
    let rec walk n i =
      if i >= len then k out
      else if String.unsafe_get sfmt i = '%' then
        decode_conversion fmt args n i on_string on_printer on_thunk on_flush
          on_subformat
      else begin
        let j = literal_end (succ i) in
        write_substring out sfmt i (j - i);
        walk n j
      end
    and literal_end j =
      if j < len && String.unsafe_get sfmt j <> '%' then literal_end (succ j)
      else j
    and on_string n s i = write_string out s; walk n i
    and on_printer n printer arg i =
      if to_string then
        write_string out ((Obj.magic printer : unit -> Obj.t -> string) () arg)
      else (Obj.magic printer : 'out -> Obj.t -> unit) out arg;
      walk n i
    and on_thunk n printer i =
      if to_string then write_string out ((Obj.magic printer : unit -> string) ())
      else (Obj.magic printer : 'out -> unit) out;
      walk n i
    and on_flush n i = flush out; walk n i
    and on_subformat n xf i =
      let m = add_int_index (total_argument_count xf) n in
      print (fun _ -> walk m i) n (Obj.magic xf) args in
    walk n 0 in
  collect_arguments (fun fmt args -> print k 0 fmt args) fmt

let kfprintf k oc =
  make_printer false (fun _ -> oc) output output_string flush k

let fprintf oc = kfprintf ignore oc

let printf fmt = fprintf stdout fmt

let eprintf fmt = fprintf stderr fmt

let ifprintf _ fmt = collect_arguments (fun _ _ -> ()) fmt

let kbprintf k b =
  make_printer false (fun _ -> b) Buffer.add_substring Buffer.add_string
    (fun _ -> ()) k

let bprintf b = kbprintf ignore b

let ksprintf k =
  let make_buffer fmt = Buffer.create (2 * String.length (format_to_string fmt)) in
  let finish b =
    let s = Buffer.contents b in
    Buffer.clear b;
    k s in
  make_printer true make_buffer Buffer.add_substring Buffer.add_string
    (fun _ -> ()) finish

let sprintf fmt = ksprintf (fun s -> s) fmt

let kprintf = ksprintf

module DovointernalPr = struct
  module Index = Index

  module Formats = struct
    type ac = Ac.ac = {
      mutable ac_rglr : int;
      mutable ac_skip : int;
      mutable ac_rdrs : int;
    }

    let count_arguments_of_format = count_arguments_of_format
    let scan_sub_format = scan_sub_format
    let summarize_format_type = summarize_format_type
    let decode_conversion = decode_conversion
    let collect_arguments = collect_arguments
  end
end

let index_of_int = index_of_int
