(* MD5 digests (RFC 1321): a digest is the string of its 16 raw bytes. *)

type t = string

external unsafe_string : string -> int -> int -> t = "dovo_md5_string"
external channel : in_channel -> int -> t = "dovo_md5_chan"

let string str = unsafe_string str 0 (String.length str)

let substring str ofs len =
  if ofs < 0 || len < 0 || ofs > String.length str - len then invalid_arg "Digest.substring"
  else unsafe_string str ofs len

(* A failed read leaves the channel open. *)
let file filename =
  let ic = open_in_bin filename in
  let d = channel ic (-1) in
  close_in ic;
  d

let output chan digest = output chan digest 0 16

let input chan =
  let digest = String.create 16 in
  really_input chan digest 0 16;
  digest

(* 32 lower-case hexadecimal digits: byte i gives characters 2i and 2i+1. *)
let to_hex d =
  let hex n = Char.unsafe_chr (if n < 10 then 48 + n else 87 + n) in
  let result = String.create 32 in
  for i = 0 to 15 do
    let x = Char.code d.[i] in
    String.unsafe_set result (i * 2) (hex (x lsr 4));
    String.unsafe_set result (i * 2 + 1) (hex (x land 15))
  done;
  result
