(* List.length is not of type 'a list -> string: the application of the
   functor to List in the type path fails. *)
module Measure : functor (L : sig val length : 'a list -> string end) -> sig type t end
type measured = Measure(List).t
