(* A submodule given by a module type's name: built from the type's
   definition. *)
module type S = sig
  type t = Tag of int
  exception Bad of int
  external twice : int -> int = "%identity"
end
module N : S
exception After
