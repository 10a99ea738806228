(* Int32: 32-bit integers, boxed *)
val zero : int32
val one : int32
val minus_one : int32
external neg : int32 -> int32 = "dovo_int32_neg"
external add : int32 -> int32 -> int32 = "dovo_int32_add"
external sub : int32 -> int32 -> int32 = "dovo_int32_sub"
external mul : int32 -> int32 -> int32 = "dovo_int32_mul"
external div : int32 -> int32 -> int32 = "dovo_int32_div"
external rem : int32 -> int32 -> int32 = "dovo_int32_mod"
val succ : int32 -> int32
val pred : int32 -> int32
val abs : int32 -> int32
val max_int : int32
val min_int : int32
external logand : int32 -> int32 -> int32 = "dovo_int32_and"
external logor : int32 -> int32 -> int32 = "dovo_int32_or"
external logxor : int32 -> int32 -> int32 = "dovo_int32_xor"
val lognot : int32 -> int32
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
val to_string : int32 -> string
type t = int32
val compare : t -> t -> int
external format : string -> int32 -> string = "dovo_int32_format"
