(* Callback: values handed to native code under a name. *)

external register_named_value : string -> Obj.t -> unit
  = "dovo_register_named_value"

let register name v = register_named_value name (Obj.repr v)

(* An exception value is a block whose field 0 is the exception's identity;
   that identity is what native code needs to build a raise. *)
let register_exception name (exn : exn) =
  register_named_value name (Obj.field (Obj.repr exn) 0)
