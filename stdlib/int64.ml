(* 64-bit integers, boxed. The arithmetic is the runtime's. *)

external neg : int64 -> int64 = "dovo_int64_neg"
external add : int64 -> int64 -> int64 = "dovo_int64_add"
external sub : int64 -> int64 -> int64 = "dovo_int64_sub"
external mul : int64 -> int64 -> int64 = "dovo_int64_mul"
external div : int64 -> int64 -> int64 = "dovo_int64_div"
external rem : int64 -> int64 -> int64 = "dovo_int64_mod"
external logand : int64 -> int64 -> int64 = "dovo_int64_and"
external logor : int64 -> int64 -> int64 = "dovo_int64_or"
external logxor : int64 -> int64 -> int64 = "dovo_int64_xor"
external shift_left : int64 -> int -> int64 = "dovo_int64_shift_left"
external shift_right : int64 -> int -> int64 = "dovo_int64_shift_right"
external shift_right_logical : int64 -> int -> int64 = "dovo_int64_shift_right_unsigned"
external of_int : int -> int64 = "dovo_int64_of_int"
external to_int : int64 -> int = "dovo_int64_to_int"
external of_float : float -> int64 = "dovo_int64_of_float"
external to_float : int64 -> float = "dovo_int64_to_float"
external of_int32 : int32 -> int64 = "dovo_int64_of_int32"
external to_int32 : int64 -> int32 = "dovo_int64_to_int32"
external of_nativeint : nativeint -> int64 = "dovo_int64_of_nativeint"
external to_nativeint : int64 -> nativeint = "dovo_int64_to_nativeint"
external bits_of_float : float -> int64 = "dovo_int64_bits_of_float"
external float_of_bits : int64 -> float = "dovo_int64_float_of_bits"
external of_string : string -> int64 = "dovo_int64_of_string"
external format : string -> int64 -> string = "dovo_int64_format"

let zero = 0L
let one = 1L
let minus_one = -1L

let succ n = add n 1L

let pred n = sub n 1L

(* A non-negative argument is returned itself; so is min_int. *)
let abs n = if n >= 0L then n else neg n

let max_int = 0x7FFFFFFFFFFFFFFFL

let min_int = 0x8000000000000000L

let lognot n = logxor n (-1L)

let to_string n = format "%d" n

type t = int64

external compare : t -> t -> int = "dovo_int64_compare"
