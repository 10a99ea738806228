(* Private row types bring a hidden row item into the signature; the items
   around them print with one break between two, none for the hidden ones. *)
type first = private [> `A ]
val a : first -> int
type middle = private [< `B | `C > `B ]
module M : sig type inner = private [> `D ] val v : inner end
type last = private [> `E ]
