(* A's components copied by position from its block, then one more. *)
external ( + ) : int -> int -> int = "%addint"
include A
let extra = first + last
