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
external set_double_field : t -> int -> float -> unit = "dovo_array_unsafe_set_float"
external new_block : int -> int -> t = "dovo_obj_block"
external dup : t -> t = "dovo_obj_dup"
external truncate : t -> int -> unit = "dovo_obj_truncate"

let lazy_tag = 246
let closure_tag = 247
let object_tag = 248
let infix_tag = 249
let forward_tag = 250
let no_scan_tag = 251
let abstract_tag = 251
let string_tag = 252
let double_tag = 253
let double_array_tag = 254
let custom_tag = 255
let final_tag = 255
let int_tag = 1000
let out_of_heap_tag = 1001

let marshal (v : t) = Marshal.to_string v []

(* The value and the position just after its marshalled text. *)
let unmarshal str pos = (Marshal.from_string str pos, pos + Marshal.total_size str pos)
