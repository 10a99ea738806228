(* Extensible string buffers. *)

(* The copies below lie inside both strings by construction: the buffer has
   grown to hold them and a substring's bounds are checked first. *)
external unsafe_blit : string -> int -> string -> int -> int -> unit
  = "dovo_blit_string" "noalloc"

type t = {
  mutable buffer : string;
  mutable position : int;
  mutable length : int;
  initial_buffer : string;
}

let create n =
  let n = if n < 1 then 1 else n in
  let n = if n > Sys.max_string_length then Sys.max_string_length else n in
  let s = String.create n in
  { buffer = s; position = 0; length = n; initial_buffer = s }

let contents b = String.sub b.buffer 0 b.position

let sub b ofs len =
  if ofs < 0 || len < 0 || ofs > b.position - len then invalid_arg "Buffer.sub"
  else begin
    let r = String.create len in
    String.blit b.buffer ofs r 0 len;
    r
  end

let nth b ofs =
  if ofs < 0 || ofs >= b.position then invalid_arg "Buffer.nth"
  else String.get b.buffer ofs

let length b = b.position

let clear b = b.position <- 0

let reset b =
  b.position <- 0;
  b.buffer <- b.initial_buffer;
  b.length <- String.length b.buffer

(* Makes room for more characters by doubling the capacity; the buffer is
   unchanged when it cannot grow. *)
let resize b more =
  let len = b.length in
  let new_len = ref len in
  while b.position + more > !new_len do
    new_len := 2 * !new_len
  done;
  if !new_len > Sys.max_string_length then begin
    if b.position + more <= Sys.max_string_length then new_len := Sys.max_string_length
    else failwith "Buffer.add: cannot grow buffer"
  end;
  let new_buffer = String.create !new_len in
  unsafe_blit b.buffer 0 new_buffer 0 b.position;
  b.buffer <- new_buffer;
  b.length <- !new_len

let add_char b c =
  let pos = b.position in
  if pos >= b.length then resize b 1;
  String.unsafe_set b.buffer pos c;
  b.position <- pos + 1

let add_substring b s offset len =
  if offset < 0 || len < 0 || offset > String.length s - len then
    invalid_arg "Buffer.add_substring";
  let new_position = b.position + len in
  if new_position > b.length then resize b len;
  unsafe_blit s offset b.buffer b.position len;
  b.position <- new_position

let add_string b s =
  let len = String.length s in
  let new_position = b.position + len in
  if new_position > b.length then resize b len;
  unsafe_blit s 0 b.buffer b.position len;
  b.position <- new_position

let add_buffer b bs = add_substring b bs.buffer 0 bs.position

let add_channel b ic len =
  if b.position + len > b.length then resize b len;
  really_input ic b.buffer b.position len;
  b.position <- b.position + len

let output_buffer oc b = output oc b.buffer 0 b.position

(* Variable references of add_substitute: $name, $(name) or ${name}. *)

let closing = function
  | '(' -> ')'
  | '{' -> '}'
  | _ -> raise (Assert_failure ("buffer.ml", 105, 9))

(* The index just after the bracket that closes the one opened before k;
   brackets of the same kind nest. *)
let advance_to_closing opening closing k s start =
  let rec advance k i lim =
    if i >= lim then raise Not_found
    else if s.[i] = opening then advance (k + 1) (i + 1) lim
    else if s.[i] = closing then (if k = 0 then i else advance (k - 1) (i + 1) lim)
    else advance k (i + 1) lim
  in
  advance k start (String.length s)

(* The end of the run of identifier characters from start; the character
   at start is taken whatever it is. *)
let advance_to_non_alpha s start =
  let rec advance i lim =
    if i >= lim then lim
    else
      match s.[i] with
      | 'a' .. 'z' | 'A' .. 'Z' | '0' .. '9' | '_'
      | '\192' | '\193' | '\194' | '\199' | '\200' | '\201' | '\202' | '\203'
      | '\206' | '\207' | '\212' | '\217' | '\219' | '\220'
      | '\224' | '\225' | '\226' | '\231' | '\232' | '\233' | '\234' | '\235'
      | '\238' | '\239' | '\244' | '\249' | '\251' | '\252' ->
          advance (i + 1) lim
      | _ -> i
  in
  advance start (String.length s)

(* The name that starts at start and the index after it. *)
let find_ident s start =
  match s.[start] with
  | ('(' | '{') as c ->
      let new_start = start + 1 in
      let stop = advance_to_closing c (closing c) 0 s new_start in
      (String.sub s new_start (stop - new_start), stop + 1)
  | _ ->
      let stop = advance_to_non_alpha s (start + 1) in
      (String.sub s start (stop - start), stop)

let add_substitute b f s =
  let lim = String.length s in
  let rec subst previous i =
    if i < lim then begin
      match s.[i] with
      | '$' as current when previous = '\\' ->
          add_char b current;
          subst current (i + 1)
      | '$' ->
          let (ident, next_i) = find_ident s (i + 1) in
          add_string b (f ident);
          subst ' ' next_i
      | current when previous = '\\' ->
          add_char b '\\';
          add_char b current;
          subst current (i + 1)
      | '\\' as current -> subst current (i + 1)
      | current ->
          add_char b current;
          subst current (i + 1)
    end
  in
  subst ' ' 0
