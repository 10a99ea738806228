(* The initially opened module. Compiled without the initial opening of
   itself: every primitive it uses is declared here. The values follow the
   order of the interface, which is the order of the module's global
   block. *)

(* Exceptions *)

external raise : exn -> 'a = "%raise"

let invalid_arg s = raise (Invalid_argument s)

let failwith s = raise (Failure s)

exception Exit

(* Comparisons *)

external ( = ) : 'a -> 'a -> bool = "%equal"
external ( <> ) : 'a -> 'a -> bool = "%notequal"
external ( < ) : 'a -> 'a -> bool = "%lessthan"
external ( > ) : 'a -> 'a -> bool = "%greaterthan"
external ( <= ) : 'a -> 'a -> bool = "%lessequal"
external ( >= ) : 'a -> 'a -> bool = "%greaterequal"
external compare : 'a -> 'a -> int = "%compare"

let min x y = if x <= y then x else y

let max x y = if x >= y then x else y

external ( == ) : 'a -> 'a -> bool = "%eq"
external ( != ) : 'a -> 'a -> bool = "%noteq"

(* Boolean operations *)

external not : bool -> bool = "%boolnot"
external ( && ) : bool -> bool -> bool = "%sequand"
external ( & ) : bool -> bool -> bool = "%sequand"
external ( || ) : bool -> bool -> bool = "%sequor"
external ( or ) : bool -> bool -> bool = "%sequor"

(* Integer arithmetic *)

external ( ~- ) : int -> int = "%negint"
external succ : int -> int = "%succint"
external pred : int -> int = "%predint"
external ( + ) : int -> int -> int = "%addint"
external ( - ) : int -> int -> int = "%subint"
external ( * ) : int -> int -> int = "%mulint"
external ( / ) : int -> int -> int = "%divint"
external ( mod ) : int -> int -> int = "%modint"

let abs x = if x >= 0 then x else -x

let max_int = 1073741823

let min_int = -1073741824

(* Bitwise operations *)

external ( land ) : int -> int -> int = "%andint"
external ( lor ) : int -> int -> int = "%orint"
external ( lxor ) : int -> int -> int = "%xorint"

let lnot x = x lxor -1

external ( lsl ) : int -> int -> int = "%lslint"
external ( lsr ) : int -> int -> int = "%lsrint"
external ( asr ) : int -> int -> int = "%asrint"

(* Floating-point arithmetic *)

external ( ~-. ) : float -> float = "%negfloat"
external ( +. ) : float -> float -> float = "%addfloat"
external ( -. ) : float -> float -> float = "%subfloat"
external ( *. ) : float -> float -> float = "%mulfloat"
external ( /. ) : float -> float -> float = "%divfloat"
external ( ** ) : float -> float -> float = "dovo_power_float" "dovo_power" "float"
external sqrt : float -> float = "dovo_sqrt_float" "dovo_sqrt" "float"
external exp : float -> float = "dovo_exp_float" "dovo_exp" "float"
external log : float -> float = "dovo_log_float" "dovo_log" "float"
external log10 : float -> float = "dovo_log10_float" "dovo_log10" "float"
external cos : float -> float = "dovo_cos_float" "dovo_cos" "float"
external sin : float -> float = "dovo_sin_float" "dovo_sin" "float"
external tan : float -> float = "dovo_tan_float" "dovo_tan" "float"
external acos : float -> float = "dovo_acos_float" "dovo_acos" "float"
external asin : float -> float = "dovo_asin_float" "dovo_asin" "float"
external atan : float -> float = "dovo_atan_float" "dovo_atan" "float"
external atan2 : float -> float -> float = "dovo_atan2_float" "dovo_atan2" "float"
external cosh : float -> float = "dovo_cosh_float" "dovo_cosh" "float"
external sinh : float -> float = "dovo_sinh_float" "dovo_sinh" "float"
external tanh : float -> float = "dovo_tanh_float" "dovo_tanh" "float"
external ceil : float -> float = "dovo_ceil_float" "dovo_ceil" "float"
external floor : float -> float = "dovo_floor_float" "dovo_floor" "float"
external abs_float : float -> float = "%absfloat"
external mod_float : float -> float -> float = "dovo_fmod_float" "dovo_fmod" "float"
external frexp : float -> float * int = "dovo_frexp_float"
external ldexp : float -> int -> float = "dovo_ldexp_float"
external modf : float -> float * float = "dovo_modf_float"
external float : int -> float = "%floatofint"
external float_of_int : int -> float = "%floatofint"
external truncate : float -> int = "%intoffloat"
external int_of_float : float -> int = "%intoffloat"

(* The float constants are built from their IEEE 754 bit patterns. *)
external float_of_bits : int64 -> float = "dovo_int64_float_of_bits"

let infinity = float_of_bits 0x7FF0000000000000L

let neg_infinity = float_of_bits 0xFFF0000000000000L

let nan = float_of_bits 0x7FF0000000000001L

let max_float = float_of_bits 0x7FEFFFFFFFFFFFFFL

let min_float = float_of_bits 0x0010000000000000L

let epsilon_float = float_of_bits 0x3CB0000000000000L

type fpclass =
    FP_normal
  | FP_subnormal
  | FP_zero
  | FP_infinite
  | FP_nan

external classify_float : float -> fpclass = "dovo_classify_float"

(* String operations *)

external string_length : string -> int = "%string_length"
external string_create : int -> string = "dovo_create_string"
external string_blit : string -> int -> string -> int -> int -> unit
  = "dovo_blit_string" "noalloc"

let ( ^ ) s1 s2 =
  let l1 = string_length s1 and l2 = string_length s2 in
  let s = string_create (l1 + l2) in
  string_blit s1 0 s 0 l1;
  string_blit s2 0 s l1 l2;
  s

(* Character operations *)

external int_of_char : char -> int = "%identity"
external unsafe_char_of_int : int -> char = "%identity"

let char_of_int n =
  if n < 0 || n > 255 then invalid_arg "char_of_int" else unsafe_char_of_int n

(* Unit operations *)

external ignore : 'a -> unit = "%ignore"

(* String conversion functions *)

let string_of_bool b = if b then "true" else "false"

let bool_of_string = function
  | "true" -> true
  | "false" -> false
  | _ -> invalid_arg "bool_of_string"

external format_int : string -> int -> string = "dovo_format_int"

let string_of_int n = format_int "%d" n

external int_of_string : string -> int = "dovo_int_of_string"

external format_float : string -> float -> string = "dovo_format_float"
external string_get : string -> int -> char = "%string_safe_get"

(* A text made only of digits and minus signs is an integral float: it
   gets a trailing point so that it reads back as a float. *)
let valid_float_lexem s =
  let l = string_length s in
  let rec loop i =
    if i >= l then s ^ "."
    else
      match string_get s i with
      | '0' .. '9' | '-' -> loop (i + 1)
      | _ -> s
  in
  loop 0

let string_of_float f = valid_float_lexem (format_float "%.12g" f)

external float_of_string : string -> float = "dovo_float_of_string"

(* Pair operations *)

external fst : 'a * 'b -> 'a = "%field0"
external snd : 'a * 'b -> 'b = "%field1"

(* List operations: the cells of the first list are copied, the second
   list is shared. *)

let rec ( @ ) l1 l2 =
  match l1 with
  | [] -> l2
  | hd :: tl -> hd :: (tl @ l2)

(* Input/output *)

type in_channel
type out_channel

external open_descriptor_out : int -> out_channel = "dovo_ml_open_descriptor_out"
external open_descriptor_in : int -> in_channel = "dovo_ml_open_descriptor_in"

let stdin = open_descriptor_in 0

let stdout = open_descriptor_out 1

let stderr = open_descriptor_out 2

(* General output functions, used by the console functions below *)

type open_flag =
    Open_rdonly
  | Open_wronly
  | Open_append
  | Open_creat
  | Open_trunc
  | Open_excl
  | Open_binary
  | Open_text
  | Open_nonblock

external open_desc : string -> open_flag list -> int -> int = "dovo_sys_open"

let open_out_gen mode perm name = open_descriptor_out (open_desc name mode perm)

let open_out name =
  open_out_gen [Open_wronly; Open_creat; Open_trunc; Open_text] 0o666 name

let open_out_bin name =
  open_out_gen [Open_wronly; Open_creat; Open_trunc; Open_binary] 0o666 name

external flush : out_channel -> unit = "dovo_ml_flush"

external out_channels_list : unit -> out_channel list = "dovo_ml_out_channels_list"

let flush_all () =
  let rec iter = function
    | [] -> ()
    | a :: l ->
        (try flush a with _ -> ());
        iter l
  in
  iter (out_channels_list ())

external unsafe_output : out_channel -> string -> int -> int -> unit = "dovo_ml_output"
external output_char : out_channel -> char -> unit = "dovo_ml_output_char"

let output_string oc s = unsafe_output oc s 0 (string_length s)

let output oc s ofs len =
  if ofs < 0 || len < 0 || ofs > string_length s - len then invalid_arg "output"
  else unsafe_output oc s ofs len

external output_byte : out_channel -> int -> unit = "dovo_ml_output_char"
external output_binary_int : out_channel -> int -> unit = "dovo_ml_output_int"

external marshal_to_channel : out_channel -> 'a -> unit list -> unit = "dovo_output_value"

let output_value chan v = marshal_to_channel chan v []

external seek_out : out_channel -> int -> unit = "dovo_ml_seek_out"
external pos_out : out_channel -> int = "dovo_ml_pos_out"
external out_channel_length : out_channel -> int = "dovo_ml_channel_size"
external close_out_channel : out_channel -> unit = "dovo_ml_close_channel"

let close_out oc =
  flush oc;
  close_out_channel oc

let close_out_noerr oc =
  (try flush oc with _ -> ());
  try close_out_channel oc with _ -> ()

external set_binary_mode_out : out_channel -> bool -> unit = "dovo_ml_set_binary_mode"

(* General input functions *)

let open_in_gen mode perm name = open_descriptor_in (open_desc name mode perm)

let open_in name = open_in_gen [Open_rdonly; Open_text] 0 name

let open_in_bin name = open_in_gen [Open_rdonly; Open_binary] 0 name

external input_char : in_channel -> char = "dovo_ml_input_char"

external unsafe_input : in_channel -> string -> int -> int -> int = "dovo_ml_input"

let input ic s ofs len =
  if ofs < 0 || len < 0 || ofs > string_length s - len then invalid_arg "input"
  else unsafe_input ic s ofs len

let rec unsafe_really_input ic s ofs len =
  if len > 0 then begin
    let r = unsafe_input ic s ofs len in
    if r = 0 then raise End_of_file
    else unsafe_really_input ic s (ofs + r) (len - r)
  end

let really_input ic s ofs len =
  if ofs < 0 || len < 0 || ofs > string_length s - len then invalid_arg "really_input"
  else unsafe_really_input ic s ofs len

external input_scan_line : in_channel -> int = "dovo_ml_input_scan_line"

(* A line comes in chunks when it is longer than what the channel holds
   buffered: the chunks are kept last first and joined at the end. *)
let input_line chan =
  let rec build_result buf pos = function
    | [] -> buf
    | hd :: tl ->
        let len = string_length hd in
        string_blit hd 0 buf (pos - len) len;
        build_result buf (pos - len) tl
  in
  let rec scan accu len =
    let n = input_scan_line chan in
    if n = 0 then begin
      match accu with
      | [] -> raise End_of_file
      | _ -> build_result (string_create len) len accu
    end
    else if n > 0 then begin
      let res = string_create (n - 1) in
      ignore (unsafe_input chan res 0 (n - 1));
      ignore (input_char chan);
      match accu with
      | [] -> res
      | _ ->
          let len = len + n - 1 in
          build_result (string_create len) len (res :: accu)
    end
    else begin
      let beg = string_create (-n) in
      ignore (unsafe_input chan beg 0 (-n));
      scan (beg :: accu) (len - n)
    end
  in
  scan [] 0

external input_byte : in_channel -> int = "dovo_ml_input_char"
external input_binary_int : in_channel -> int = "dovo_ml_input_int"
external input_value : in_channel -> 'a = "dovo_input_value"
external seek_in : in_channel -> int -> unit = "dovo_ml_seek_in"
external pos_in : in_channel -> int = "dovo_ml_pos_in"
external in_channel_length : in_channel -> int = "dovo_ml_channel_size"
external close_in : in_channel -> unit = "dovo_ml_close_channel"

let close_in_noerr ic = try close_in ic with _ -> ()

external set_binary_mode_in : in_channel -> bool -> unit = "dovo_ml_set_binary_mode"

(* Output functions on standard output *)

let print_char c = output_char stdout c

let print_string s = output_string stdout s

let print_int i = output_string stdout (string_of_int i)

let print_float f = output_string stdout (string_of_float f)

let print_endline s =
  output_string stdout s;
  output_char stdout '\n';
  flush stdout

let print_newline () =
  output_char stdout '\n';
  flush stdout

(* Output functions on standard error *)

let prerr_char c = output_char stderr c

let prerr_string s = output_string stderr s

let prerr_int i = output_string stderr (string_of_int i)

let prerr_float f = output_string stderr (string_of_float f)

let prerr_endline s =
  output_string stderr s;
  output_char stderr '\n';
  flush stderr

let prerr_newline () =
  output_char stderr '\n';
  flush stderr

(* Input functions on standard input *)

let read_line () =
  flush stdout;
  input_line stdin

let read_int () = int_of_string (read_line ())

let read_float () = float_of_string (read_line ())

(* Operations on large files *)

module LargeFile = struct
  external seek_out : out_channel -> int64 -> unit = "dovo_ml_seek_out_64"
  external pos_out : out_channel -> int64 = "dovo_ml_pos_out_64"
  external out_channel_length : out_channel -> int64 = "dovo_ml_channel_size_64"
  external seek_in : in_channel -> int64 -> unit = "dovo_ml_seek_in_64"
  external pos_in : in_channel -> int64 = "dovo_ml_pos_in_64"
  external in_channel_length : in_channel -> int64 = "dovo_ml_channel_size_64"
end

(* References *)

type 'a ref = { mutable contents : 'a }

external ref : 'a -> 'a ref = "%makemutable"
external ( ! ) : 'a ref -> 'a = "%field0"
external ( := ) : 'a ref -> 'a -> unit = "%setfield0"
external incr : int ref -> unit = "%incr"
external decr : int ref -> unit = "%decr"

(* Format strings: a format value is its text. *)

type ('a, 'b, 'c, 'd) format4 = ('a, 'b, 'c, 'c, 'c, 'd) format6
type ('a, 'b, 'c) format = ('a, 'b, 'c, 'c) format4

external format_text : ('a, 'b, 'c, 'd, 'e, 'f) format6 -> string = "%identity"
external format_of_text : string -> ('a, 'b, 'c, 'd, 'e, 'f) format6 = "%identity"

let string_of_format fmt =
  let s = format_text fmt in
  let l = string_length s in
  let r = string_create l in
  string_blit s 0 r 0 l;
  r

let ( ^^ ) fmt1 fmt2 = format_of_text (format_text fmt1 ^ format_text fmt2)

(* Program termination. The at-exit chain runs the functions registered
   last first, then the initial flush of every output channel. *)

let exit_function = ref flush_all

let at_exit f =
  let g = !exit_function in
  exit_function := (fun () -> f (); g ())

let do_at_exit () = !exit_function ()

external sys_exit : int -> 'a = "dovo_sys_exit"

let exit retcode =
  do_at_exit ();
  sys_exit retcode

external register_named_value : string -> 'a -> unit = "dovo_register_named_value"

let () = register_named_value "Pervasives.do_at_exit" do_at_exit
