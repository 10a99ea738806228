(* No implementation: types, primitives, exceptions and a submodule. The
   exceptions take fields of the block, and the submodule's field follows
   them. *)
type color = Red | Green of int
exception Oops of int
external add : int -> int -> int = "%addint"
exception Other
module M : sig
  type shape = Dot
  exception Inner of string
  external neg : int -> int = "%negint"
end
exception Last
