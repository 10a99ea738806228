(* Nativeint: native-word integers, boxed *)
val zero : nativeint
val one : nativeint
val minus_one : nativeint
external neg : nativeint -> nativeint = "dovo_nativeint_neg"
external add : nativeint -> nativeint -> nativeint = "dovo_nativeint_add"
external sub : nativeint -> nativeint -> nativeint = "dovo_nativeint_sub"
external mul : nativeint -> nativeint -> nativeint = "dovo_nativeint_mul"
external div : nativeint -> nativeint -> nativeint = "dovo_nativeint_div"
external rem : nativeint -> nativeint -> nativeint = "dovo_nativeint_mod"
val succ : nativeint -> nativeint
val pred : nativeint -> nativeint
val abs : nativeint -> nativeint
val size : int
val max_int : nativeint
val min_int : nativeint
external logand : nativeint -> nativeint -> nativeint = "dovo_nativeint_and"
external logor : nativeint -> nativeint -> nativeint = "dovo_nativeint_or"
external logxor : nativeint -> nativeint -> nativeint = "dovo_nativeint_xor"
val lognot : nativeint -> nativeint
external shift_left : nativeint -> int -> nativeint = "dovo_nativeint_shift_left"
external shift_right : nativeint -> int -> nativeint = "dovo_nativeint_shift_right"
external shift_right_logical : nativeint -> int -> nativeint = "dovo_nativeint_shift_right_unsigned"
external of_int : int -> nativeint = "dovo_nativeint_of_int"
external to_int : nativeint -> int = "dovo_nativeint_to_int"
external of_float : float -> nativeint = "dovo_nativeint_of_float"
external to_float : nativeint -> float = "dovo_nativeint_to_float"
external of_int32 : int32 -> nativeint = "dovo_nativeint_of_int32"
external to_int32 : nativeint -> int32 = "dovo_nativeint_to_int32"
external of_string : string -> nativeint = "dovo_nativeint_of_string"
val to_string : nativeint -> string
type t = nativeint
val compare : t -> t -> int
external format : string -> nativeint -> string = "dovo_nativeint_format"
