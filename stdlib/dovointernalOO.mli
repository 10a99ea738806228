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
   this order (GetConst is 0, SendMeth 23); stdlib/method_forms.def lists
   them with their operands for the class translation, and the test
   oo_method_forms checks this type against it. In the array given to
   set_methods each description is a label followed by a closure (any
   block), or by a code and its operands:

     code kind           operands   the method, of self
      0   GetConst       x          x
      1   GetVar         n          field n of self
      2   GetEnv         e n        field n of field e of self
      3   GetMeth        n          self#n
      4   SetVar         n          fun v -> field n of self := v
      5   AppConst       f x        f x
      6   AppVar         f n        f (field n)
      7   AppEnv         f e n      f (field n of field e)
      8   AppMeth        f n        f self#n
      9   AppConstConst  f x y      f x y
     10   AppConstVar    f x n      f x (field n)
     11   AppConstEnv    f x e n    f x (field n of field e)
     12   AppConstMeth   f x n      f x self#n
     13   AppVarConst    f n x      f (field n) x
     14   AppEnvConst    f e n x    f (field n of field e) x
     15   AppMethConst   f n x      f self#n x
     16   MethAppConst   n x        slot n applied to self and x
     17   MethAppVar     n m        slot n applied to self and field m
     18   MethAppEnv     n e m      slot n applied to self, field m of field e
     19   MethAppMeth    n m        slot n applied to self and self#m
     20   SendConst      t x        send tag t to x
     21   SendVar        t n        send t to field n
     22   SendEnv        t e n      send t to field n of field e
     23   SendMeth       t n        send t to self#n

   self#n is the closure of slot n of self's method array applied to self.
   The sends go through a cache slot that set_methods allocates in the
   class's method array. *)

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
