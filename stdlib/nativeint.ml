(* Native-word integers (32 bits here), boxed. The arithmetic is the runtime's. *)

external neg : nativeint -> nativeint = "dovo_nativeint_neg"
external add : nativeint -> nativeint -> nativeint = "dovo_nativeint_add"
external sub : nativeint -> nativeint -> nativeint = "dovo_nativeint_sub"
external mul : nativeint -> nativeint -> nativeint = "dovo_nativeint_mul"
external div : nativeint -> nativeint -> nativeint = "dovo_nativeint_div"
external rem : nativeint -> nativeint -> nativeint = "dovo_nativeint_mod"
external logand : nativeint -> nativeint -> nativeint = "dovo_nativeint_and"
external logor : nativeint -> nativeint -> nativeint = "dovo_nativeint_or"
external logxor : nativeint -> nativeint -> nativeint = "dovo_nativeint_xor"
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
external format : string -> nativeint -> string = "dovo_nativeint_format"

let zero = 0n
let one = 1n
let minus_one = -1n

let succ n = add n 1n

let pred n = sub n 1n

(* A non-negative argument is returned itself; so is min_int. *)
let abs n = if n >= 0n then n else neg n

let size = Sys.word_size

let min_int = shift_left 1n (size - 1)

let max_int = sub min_int 1n

let lognot n = logxor n (-1n)

let to_string n = format "%d" n

type t = nativeint

external compare : t -> t -> int = "dovo_nativeint_compare"
