(* 32-bit integers, boxed. The arithmetic is the runtime's. *)

external neg : int32 -> int32 = "dovo_int32_neg"
external add : int32 -> int32 -> int32 = "dovo_int32_add"
external sub : int32 -> int32 -> int32 = "dovo_int32_sub"
external mul : int32 -> int32 -> int32 = "dovo_int32_mul"
external div : int32 -> int32 -> int32 = "dovo_int32_div"
external rem : int32 -> int32 -> int32 = "dovo_int32_mod"
external logand : int32 -> int32 -> int32 = "dovo_int32_and"
external logor : int32 -> int32 -> int32 = "dovo_int32_or"
external logxor : int32 -> int32 -> int32 = "dovo_int32_xor"
external shift_left : int32 -> int -> int32 = "dovo_int32_shift_left"
external shift_right : int32 -> int -> int32 = "dovo_int32_shift_right"
external shift_right_logical : int32 -> int -> int32 = "dovo_int32_shift_right_unsigned"
external of_int : int -> int32 = "dovo_int32_of_int"
external to_int : int32 -> int = "dovo_int32_to_int"
external of_float : float -> int32 = "dovo_int32_of_float"
external to_float : int32 -> float = "dovo_int32_to_float"
external bits_of_float : float -> int32 = "dovo_int32_bits_of_float"
external float_of_bits : int32 -> float = "dovo_int32_float_of_bits"
external of_string : string -> int32 = "dovo_int32_of_string"
external format : string -> int32 -> string = "dovo_int32_format"

let zero = 0l
let one = 1l
let minus_one = -1l

let succ n = add n 1l

let pred n = sub n 1l

(* A non-negative argument is returned itself; so is min_int. *)
let abs n = if n >= 0l then n else neg n

let max_int = 0x7FFFFFFFl

let min_int = 0x80000000l

let lognot n = logxor n (-1l)

let to_string n = format "%d" n

type t = int32

external compare : t -> t -> int = "dovo_int32_compare"
