(* A Regexp without t *)
type typ = { num_of_groups : int; named_groups : (string * int) list;
             callouts : int list; named_callouts : (string * int) list }
class result : typ -> string array -> object method _unsafe_group : int -> string end
