(* The output the cases print with: a channel on the standard output and
   the integer and string printers, over the runtime's primitives. *)
type out_channel
external open_descriptor_out : int -> out_channel = "dovo_ml_open_descriptor_out"
external unsafe_output : out_channel -> string -> int -> int -> unit = "dovo_ml_output"
external flush : out_channel -> unit = "dovo_ml_flush"
external string_length : string -> int = "%string_length"
external format_int : string -> int -> string = "dovo_format_int"
let stdout = open_descriptor_out 1
let print_string s = unsafe_output stdout s 0 (string_length s)
let print_int n = print_string (format_int "%d" n)
let print_newline () = print_string "\n"; flush stdout
let print_line s = print_string s; print_newline ()
let print_int_line n = print_int n; print_newline ()
