(* The pack's own interface: it hides B and puts C before A. *)
module C : sig
  type shape = Circle of int | Square of int
  type point = { x : int; y : int }
  exception Bad_shape of string
  external add : int -> int -> int = "%addint"
end
module A : sig val describe : int -> string end
