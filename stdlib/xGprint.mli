(* XGprint: the generic printer. A value is printed through the run-time
   type of its static type, walking its memory under a depth limit (20
   unless the caller gives one). *)

type depth_info = { max_depth : int; cur_depth : int }
type base_printer = depth_info -> Format.formatter -> Obj.t -> unit

(* The printers of the predefined types, by their declaration (compared
   physically), given the printers of the type's arguments *)
val base_printers :
  (Rtype.type_declaration * (base_printer list -> base_printer)) list

type printer = Rtype.type_expr -> depth_info -> Format.formatter -> Obj.t -> unit

(* One step of the printer; the sub-values are printed by the first
   argument *)
val print_with : printer -> printer

val print : Rtype.type_expr -> ?depth:int -> Format.formatter -> Obj.t -> unit
(* Declared twice on purpose: the block has two places for print, both
   holding the same function. *)
val print : Rtype.type_expr -> ?depth:int -> Format.formatter -> Obj.t -> unit

(* Prints on the error formatter, then a newline and a flush *)
val eprint : Rtype.type_expr -> ?depth:int -> Obj.t -> unit
