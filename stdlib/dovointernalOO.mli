(* DovointernalOO: the run-time support of classes and objects, called by
   the code that the compilers generate for class definitions and method
   sends. The items are in the order of the module block; each type takes
   a place of its own. *)

(* Class tables. A class value is the 4-tuple that make_class returns:
   the environment initialiser applied to the integer 0, the class
   initialiser, the environment initialiser, and the integer 0. *)

type tag
type label
type table
type meth
type t
type obj
type closure
val public_method_label : string -> tag
val new_method : table -> label
val new_variable : table -> string -> int
val new_methods_variables : table -> string array -> string array -> int array
val get_variable : table -> string -> int
val get_variables : table -> string array -> int array
val get_method_label : table -> string -> label
val get_method_labels : table -> string array -> label array
val get_method : table -> label -> meth
val set_method : table -> label -> meth -> unit
val set_methods : table -> Obj.t array -> unit
val narrow : table -> string array -> string array -> string array -> unit
val widen : table -> unit
val add_initializer : table -> (obj -> unit) -> unit
val dummy_table : table
val create_table : string array -> table
val init_class : table -> unit
val inherits :
  table -> string array -> string array -> string array ->
  t * (table -> Obj.t -> t) * (Obj.t -> t) * Obj.t -> bool -> Obj.t array
val make_class :
  string array -> (table -> Obj.t -> t) ->
  t * (table -> Obj.t -> t) * (Obj.t -> t) * Obj.t
type init_table = { mutable env_init : t; mutable class_init : table -> t }
val make_class_store : string array -> (table -> t) -> init_table -> unit
val dummy_class :
  string * int * int -> t * (table -> Obj.t -> t) * (Obj.t -> t) * Obj.t

(* Objects *)

val copy : obj -> obj
val create_object : table -> obj
val create_object_opt : obj -> table -> obj
val run_initializers : obj -> table -> unit
val run_initializers_opt : obj -> obj -> table -> obj
val create_object_and_run_initializers : obj -> table -> obj

(* Class-table caches of classes defined inside functions and functors *)

type tables
val lookup_tables : tables -> closure array -> tables

(* Method implementations: the kinds that set_methods reads, numbered in
   this order *)

type impl =
    GetConst
  | GetVar
  | GetEnv
  | GetMeth
  | SetVar
  | AppConst
  | AppVar
  | AppEnv
  | AppMeth
  | AppConstConst
  | AppConstVar
  | AppConstEnv
  | AppConstMeth
  | AppVarConst
  | AppEnvConst
  | AppMethConst
  | MethAppConst
  | MethAppVar
  | MethAppEnv
  | MethAppMeth
  | SendConst
  | SendVar
  | SendEnv
  | SendMeth
  | Closure of closure

(* Parameters and statistics *)

type params = {
  compact_table : bool;
  copy_parent : bool;
  clean_when_copying : bool;
  retry_count : int;
  bucket_small_size : int;
}
val params : params
type stats = { classes : int; methods : int; inst_vars : int }
val stats : unit -> stats
