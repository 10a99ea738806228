(* List.length at the type 'a list -> int, checked by applying a functor to
   List in a type path. *)
module Measure : functor (L : sig val length : 'a list -> int end) -> sig type t end
type measured = Measure(List).t
val f : 'a list -> int
