(* Digest: MD5 digests of strings, substrings, files and channels *)

type t = string
val string : string -> t
val substring : string -> int -> int -> t
val file : string -> t
val output : out_channel -> t -> unit
val input : in_channel -> t
val to_hex : t -> string
