(* Builtintypes: the run-time declarations of the predefined types.

   This unit is initialised before every other one and is compiled without
   the predefined run-time declarations (-nobuiltintypes), since it is the
   unit that defines them. So no type item of this unit may name a
   predefined type: the run-time declaration of such an item would have to
   refer to the value this unit is still building. The declarations are
   therefore built through local types that name only each other and the
   abstract type [any], laid out in memory exactly as the types of Rtype
   (records and tuples are blocks of tag 0, constructors are numbered in
   their declaration order among the constant ones and among those with
   arguments), and given the type [type_declaration] by an identity
   coercion. *)

type type_declaration

(* Any value, as a field of the local types. *)
type any
external any : 'a -> any = "%identity"
external declaration_of : 'a -> type_declaration = "%identity"

(* Rtype.raw_type_desc: Tvar = 0; Tarrow, Ttuple, Tconstr are the blocks of
   tags 0, 1, 2 (only Tvar and Tconstr are built here). *)
type desc =
    Tvar
  | Tarrow of any * any * any
  | Ttuple of any
  | Tconstr of any * any

(* Rtype.raw_type_expr *)
type expr = { desc : desc }

(* Rtype.raw_type_kind: Type_abstract = 0, Type_variant the block of tag 0 *)
type kind =
    Type_abstract
  | Type_variant of any * private_flag
and private_flag = Private | Public

(* Rtype.Path.t: Pident the block of tag 0 *)
type path = Pident of any

(* Rtype.type_declaration_box, written in place once the declaration it
   holds exists (for a type that refers to itself) *)
type box = { mutable contents : any }

(* Rtype.raw_type_declaration *)
type declaration = {
  type_name : any;
  type_params : any;
  type_arity : any;
  type_kind : any;
  type_manifest : any;
  type_variance : any;
  type_defined_with : any;
}

let declare name params arity kind variance =
  declaration_of
    { type_name = any name; type_params = any params; type_arity = any arity;
      type_kind = any kind; type_manifest = any None;
      type_variance = any variance; type_defined_with = any [] }

let abstract name = declare name [] 0 Type_abstract []

let covariant = (true, false, false)
let invariant = (true, true, true)

let int = abstract "int"
let char = abstract "char"
let string = abstract "string"
let float = abstract "float"

let bool =
  declare "bool" [] 0
    (Type_variant (any [("false", any []); ("true", any [])], Public)) []

let unit = declare "unit" [] 0 (Type_variant (any [("()", any [])], Public)) []

let exn = declare "exn" [] 0 (Type_variant (any [], Public)) []

let array =
  let a = { desc = Tvar } in
  declare "array" [a] 1 Type_abstract [invariant]

(* The constructor "::" refers to list itself: its box is filled once the
   declaration is built. *)
let list_box = { contents = any 0 }
let list =
  let a = { desc = Tvar } in
  let a_list = { desc = Tconstr (any (Pident (any ("list", 9)), list_box), any [a]) } in
  declare "list" [a] 1
    (Type_variant (any [("[]", any []); ("::", any [a; a_list])], Public))
    [covariant]
let () = list_box.contents <- any list

let format6 =
  let p () = { desc = Tvar } in
  declare "format6" [p (); p (); p (); p (); p (); p ()] 6 Type_abstract
    [invariant; invariant; invariant; invariant; invariant; invariant]

let option =
  let a = { desc = Tvar } in
  declare "option" [a] 1
    (Type_variant (any [("None", any []); ("Some", any [a])], Public))
    [covariant]

let nativeint = abstract "nativeint"
let int32 = abstract "int32"
let int64 = abstract "int64"

let lazy_t =
  let a = { desc = Tvar } in
  declare "lazy_t" [a] 1 Type_abstract [covariant]
