(* Rtype: run-time type expressions and type declarations.

   The representation is polymorphic in what a type constructor carries;
   the instance used everywhere carries the constructor's path and a box
   holding its declaration. Every module's initialiser builds one
   type_declaration for each type of its signature. *)

module Ident : sig type t = string * int end

module Path :
  sig
    type t =
        Pident of Ident.t
      | Pdot of t * string * int
      | Papply of t * t
    val path_name : t -> string
  end

type mutable_flag = Immutable | Mutable
type label = string
type private_flag = Private | Public
type record_representation = Record_regular | Record_float

type type_expr = type_declaration_param raw_type_expr
and type_desc = type_declaration_param raw_type_desc
and type_declaration = type_declaration_param raw_type_declaration
and type_declaration_param = Path.t * type_declaration_box
and type_declaration_box = Box of type_declaration
and type_kind = type_declaration_param raw_type_kind
and 'a raw_type_expr = { desc : 'a raw_type_desc }
and 'a raw_type_desc =
    Tvar
  | Tarrow of label * 'a raw_type_expr * 'a raw_type_expr
  | Ttuple of 'a raw_type_expr list
  | Tconstr of 'a * 'a raw_type_expr list
and 'a raw_type_declaration = {
  type_name : string;
  type_params : 'a raw_type_expr list;
  type_arity : int;
  type_kind : 'a raw_type_kind;
  type_manifest : 'a raw_type_expr option;
  type_variance : (bool * bool * bool) list;
  type_defined_with : 'a list;
}
and 'a raw_type_kind =
    Type_abstract
  | Type_variant of (string * 'a raw_type_expr list) list * private_flag
  | Type_record of
      (string * mutable_flag * 'a raw_type_expr) list *
      record_representation * private_flag

val box_contents : type_declaration_box -> type_declaration
val dummy_declaration : type_declaration
val equal_type_expr : type_expr -> type_expr -> bool
val equal_type_expr_with :
  ('a -> 'a -> bool) -> 'a raw_type_expr -> 'a raw_type_expr -> bool
val substitute :
  ('a raw_type_expr * 'a raw_type_expr) list -> 'a raw_type_expr ->
  'a raw_type_expr
(* Declared twice on purpose: the block has two places for substitute,
   both holding the same function. *)
val substitute :
  ('a raw_type_expr * 'a raw_type_expr) list -> 'a raw_type_expr ->
  'a raw_type_expr
val constructors_of_type_expr : 'a raw_type_expr -> 'a list
val iter_type_expr : ('a raw_type_expr -> unit) -> 'a raw_type_expr -> unit
val reset_names : unit -> unit

(* Printing, through the pretty-printer *)

val print_path : Format.formatter -> Path.t -> unit
val print_type_expr_with :
  (Format.formatter -> 'a -> unit) -> Format.formatter -> 'a raw_type_expr ->
  unit
val print_type_declarations_with :
  (Format.formatter -> 'a -> unit) -> Format.formatter ->
  'a raw_type_declaration list -> unit
val print_type_expr : Format.formatter -> type_expr -> unit
val print_type_declarations : Format.formatter -> type_declaration list -> unit
val print_type_declaration : Format.formatter -> type_declaration -> unit

(* The predefined declarations, the same values as those of Builtintypes,
   then their list in the same order *)

val int : type_declaration
val char : type_declaration
val string : type_declaration
val float : type_declaration
val bool : type_declaration
val unit : type_declaration
val exn : type_declaration
val array : type_declaration
val list : type_declaration
val format6 : type_declaration
val option : type_declaration
val nativeint : type_declaration
val int32 : type_declaration
val int64 : type_declaration
val lazy_t : type_declaration
val builtin_declarations : type_declaration list
