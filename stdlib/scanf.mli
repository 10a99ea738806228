(* Scanf: formatted input.

   A scanning call reads its input from a scanning buffer, directive by
   directive of a format, and applies a receiving function to the values
   read: one argument per conversion that is not skipped with "_", in the
   order of the format. *)

module Scanning : sig
  (* A scanning buffer: a source of characters with one character of
     look-ahead, counting the characters, lines and tokens read. *)
  type scanbuf

  (* The one buffer over the standard input, shared by every scanning call
     on it (its look-ahead survives from one call to the next). *)
  val stdin_buffer : scanbuf

  (* A buffer over the characters of a string. *)
  val from_string : string -> scanbuf

  (* A buffer over the named file, opened in text or in binary mode; the
     file is closed when its end is read. *)
  val from_file : string -> scanbuf
  val from_file_bin : string -> scanbuf

  (* A buffer whose characters come from the function, which raises
     [End_of_file] at the end of its input. *)
  val from_function : (unit -> char) -> scanbuf

  (* A buffer over an open channel, which the buffer never closes. *)
  val from_channel : in_channel -> scanbuf

  (* Whether the input is exhausted; may take one character of
     look-ahead. *)
  val end_of_input : scanbuf -> bool

  (* Whether no character has been taken from the input yet. *)
  val beginning_of_input : scanbuf -> bool

  (* The name under which the buffer reports its input. *)
  val name_of_input : scanbuf -> string
end

(* Input that does not match the format. *)
exception Scan_failure of string

(* What a scanning entry point gives for its buffer: a function from a
   format to the function taking the "%r" readers and the receiving
   function. *)
type ('a, 'b, 'c, 'd) scanner =
  ('a, Scanning.scanbuf, 'b, 'c, 'a -> 'd, 'd) format6 -> 'c

(* Scanning from a buffer; bad input raises [Scan_failure] with the
   position of the failure, end of input where a character is needed
   raises [End_of_file], a bad format raises [Invalid_argument]. *)
val bscanf : Scanning.scanbuf -> ('a, 'b, 'c, 'd) scanner

(* Scanning from a channel; successive calls on one channel share one
   buffer, so that no character read ahead by a call is lost. *)
val fscanf : in_channel -> ('a, 'b, 'c, 'd) scanner

(* Scanning from a string. *)
val sscanf : string -> ('a, 'b, 'c, 'd) scanner

(* Scanning from the standard input ([Scanning.stdin_buffer]). *)
val scanf : ('a, 'b, 'c, 'd) scanner

(* Scanning from a buffer with an error continuation: when scanning fails
   with [Scan_failure], [Failure] or [End_of_file], the result is the
   continuation applied to the buffer and the exception. *)
val kscanf :
  Scanning.scanbuf -> (Scanning.scanbuf -> exn -> 'd) ->
  ('a, 'b, 'c, 'd) scanner

(* Reads a quoted string from the input and hands it to the function as a
   format of the same conversions as the given one; [Scan_failure] when
   its conversions differ. *)
val bscanf_format :
  Scanning.scanbuf -> ('a, 'b, 'c, 'd, 'e, 'f) format6 ->
  (('a, 'b, 'c, 'd, 'e, 'f) format6 -> 'g) -> 'g

val sscanf_format :
  string -> ('a, 'b, 'c, 'd, 'e, 'f) format6 ->
  (('a, 'b, 'c, 'd, 'e, 'f) format6 -> 'g) -> 'g

(* The string read as a format of the same conversions as the given one;
   [Scan_failure] when its conversions differ. *)
val format_from_string :
  string -> ('a, 'b, 'c, 'd, 'e, 'f) format6 -> ('a, 'b, 'c, 'd, 'e, 'f) format6
