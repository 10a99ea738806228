(* Printf: formatted output to channels, buffers, strings and continuations.

   The module block holds the ten printing functions in this order, then
   the internal-use structure DovointernalPr, which the pretty-printer and
   formatted input share; kprintf is the same function as ksprintf. *)

val fprintf : out_channel -> ('a, out_channel, unit) format -> 'a
val printf : ('a, out_channel, unit) format -> 'a
val eprintf : ('a, out_channel, unit) format -> 'a
val ifprintf : 'b -> ('a, 'b, unit) format -> 'a
val sprintf : ('a, unit, string) format -> 'a
val bprintf : Buffer.t -> ('a, Buffer.t, unit) format -> 'a
val kfprintf :
  (out_channel -> 'a) -> out_channel -> ('b, out_channel, unit, 'a) format4 ->
  'b
val ksprintf : (string -> 'a) -> ('b, unit, string, 'a) format4 -> 'b
val kbprintf :
  (Buffer.t -> 'a) -> Buffer.t -> ('b, Buffer.t, unit, 'a) format4 -> 'b
val kprintf : (string -> 'a) -> ('b, unit, string, 'a) format4 -> 'b

(* For the library's own use: the positions in a format's argument array
   (Index) and the format walkers (Formats). *)
module DovointernalPr :
  sig
    module Index :
      sig
        type index
        val index_of_int : int -> index
        val succ_index : index -> index
        val sub : ('a, 'b, 'c, 'd, 'e, 'f) format6 -> index -> int -> string
        val to_string : ('a, 'b, 'c, 'd, 'e, 'f) format6 -> string
      end

    module Formats :
      sig
        type ac = {
          mutable ac_rglr : int;
          mutable ac_skip : int;
          mutable ac_rdrs : int;
        }
        val count_arguments_of_format :
          ('a, 'b, 'c, 'd, 'e, 'f) format6 -> ac
        val scan_sub_format :
          (('a, 'b, 'c, 'd, 'e, 'f) format6 -> int) ->
          (('a, 'b, 'c, 'd, 'e, 'f) format6 -> int -> char -> int) ->
          char -> ('a, 'b, 'c, 'd, 'e, 'f) format6 -> int -> int
        val summarize_format_type : ('a, 'b, 'c, 'd, 'e, 'f) format6 -> string
        val decode_conversion :
          ('a, 'b, 'c, 'd, 'e, 'f) format6 -> Obj.t array -> Index.index ->
          int ->
          (Index.index -> string -> int -> 'g) ->
          (Index.index -> Obj.t -> Obj.t -> int -> 'g) ->
          (Index.index -> Obj.t -> int -> 'g) ->
          (Index.index -> int -> 'g) ->
          (Index.index -> ('h, 'i, 'j, 'k, 'l, 'm) format6 -> int -> 'g) ->
          'g
        val collect_arguments :
          (('a, 'b, 'c, 'd, 'e, 'f) format6 -> Obj.t array -> 'f) ->
          ('a, 'b, 'c, 'd, 'e, 'f) format6 -> 'a
      end
  end

(* The format services that formatted input and the other tools call under
   the module's own name; the same functions as in DovointernalPr. *)

val index_of_int : int -> DovointernalPr.Index.index
val count_arguments_of_format :
  ('a, 'b, 'c, 'd, 'e, 'f) format6 -> DovointernalPr.Formats.ac
val scan_sub_format :
  (('a, 'b, 'c, 'd, 'e, 'f) format6 -> int) ->
  (('a, 'b, 'c, 'd, 'e, 'f) format6 -> int -> char -> int) ->
  char -> ('a, 'b, 'c, 'd, 'e, 'f) format6 -> int -> int
val summarize_format_type : ('a, 'b, 'c, 'd, 'e, 'f) format6 -> string
