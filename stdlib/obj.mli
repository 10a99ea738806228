(* Untyped access to the representation of values. *)

type t

external repr : 'a -> t = "%identity"
external obj : t -> 'a = "%identity"
external magic : 'a -> 'b = "%identity"
external is_block : t -> bool = "dovo_obj_is_block"
external is_int : t -> bool = "%obj_is_int"
external tag : t -> int = "dovo_obj_tag"
external set_tag : t -> int -> unit = "dovo_obj_set_tag"
external size : t -> int = "%obj_size"
external field : t -> int -> t = "%obj_field"
external set_field : t -> int -> t -> unit = "%obj_set_field"
external double_field : t -> int -> float = "dovo_array_unsafe_get_float"
external set_double_field : t -> int -> float -> unit
  = "dovo_array_unsafe_set_float"
external new_block : int -> int -> t = "dovo_obj_block"
external dup : t -> t = "dovo_obj_dup"
external truncate : t -> int -> unit = "dovo_obj_truncate"

val lazy_tag : int
val closure_tag : int
val object_tag : int
val infix_tag : int
val forward_tag : int
val no_scan_tag : int
val abstract_tag : int
val string_tag : int
val double_tag : int
val double_array_tag : int
val custom_tag : int
val final_tag : int
val int_tag : int
val out_of_heap_tag : int

val marshal : t -> string
val unmarshal : string -> int -> t * int
