(* Character operations. Case mapping is Latin-1. *)

external code : char -> int = "%identity"
external unsafe_chr : int -> char = "%identity"

let chr n = if n < 0 || n > 255 then invalid_arg "Char.chr" else unsafe_chr n

external is_printable : char -> bool = "dovo_is_printable"
external string_create : int -> string = "dovo_create_string"
external string_unsafe_set : string -> int -> char -> unit = "%string_unsafe_set"

(* The single quote is escaped, the double quote is not; other characters
   that do not print become a backslash and three decimal digits. *)
let escaped = function
  | '\'' -> "\\'"
  | '\\' -> "\\\\"
  | '\n' -> "\\n"
  | '\t' -> "\\t"
  | c ->
      if is_printable c then begin
        let s = string_create 1 in
        string_unsafe_set s 0 c;
        s
      end
      else begin
        let n = code c in
        let s = string_create 4 in
        string_unsafe_set s 0 '\\';
        string_unsafe_set s 1 (unsafe_chr (48 + n / 100));
        string_unsafe_set s 2 (unsafe_chr (48 + (n / 10) mod 10));
        string_unsafe_set s 3 (unsafe_chr (48 + n mod 10));
        s
      end

let lowercase c =
  match c with
  | 'A' .. 'Z' | '\192' .. '\214' | '\216' .. '\222' -> unsafe_chr (code c + 32)
  | _ -> c

let uppercase c =
  match c with
  | 'a' .. 'z' | '\224' .. '\246' | '\248' .. '\254' -> unsafe_chr (code c - 32)
  | _ -> c

type t = char

let compare c1 c2 = code c1 - code c2
