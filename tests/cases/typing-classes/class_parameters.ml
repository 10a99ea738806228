(* Patterns as class parameters: the partial match is reported at the pattern. *)
type t = A | B
class c A = object end
class d (x, y) = object val p = (x : int) val q = (y : string) end
