(* Token texts of every length: empty, short, at and past the length a
   string keeps in place, and with a NUL byte. *)
type a_constructor_name_longer_than_sixteen = Constructor_name_longer_than_16 of string
let an_identifier_longer_than_sixteen = ""
let fifteen_chars = "0123456789abcde" ^ "0123456789abcdef" ^ "nul\000byte"
let f ~a_label_longer_than_sixteen ?an_optional_label_of_length = a_label_longer_than_sixteen
let ( +++++++++++++++++ ) x y = x
let g = f ~a_label_longer_than_sixteen:1.000000000000000001 ?an_optional_label_of_length:None
let r = `A_polymorphic_variant_tag_that_is_long
let m = Stdlib_module_name_that_is_long.value_name_that_is_very_long
