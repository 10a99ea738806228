(* Inclusions that hold: a public variant where a private one is expected,
   a manifest module type where an abstract one is expected, a functor whose
   parameter asks for less, a primitive where a value is expected and extra
   components that the constraint hides. *)
module A : sig type t = private A val a : t end = struct type t = A let a = A end
module B : sig module type T end = struct module type T = sig val x : int end end
module F : functor (X : sig type t val x : t end) -> sig type t end =
  functor (X : sig type t end) -> struct type t = X.t end
module P : sig val f : int -> int external g : int -> int = "prim" end = struct
  let hidden = 0
  external f : int -> int = "prim"
  external g : int -> int = "prim"
end
