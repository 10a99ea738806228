(* Rtype: run-time type expressions and type declarations.

   This unit is compiled with -nobuiltintypes: the run-time declarations of
   its own types reach the predefined declarations through the values named
   after the predefined types that are in scope where each type is declared.
   They are bound first, to the declarations of Builtintypes, and given the
   type type_declaration of this unit at the end. *)

let int = Builtintypes.int
let char = Builtintypes.char
let string = Builtintypes.string
let float = Builtintypes.float
let bool = Builtintypes.bool
let unit = Builtintypes.unit
let exn = Builtintypes.exn
let array = Builtintypes.array
let list = Builtintypes.list
let format6 = Builtintypes.format6
let option = Builtintypes.option
let nativeint = Builtintypes.nativeint
let int32 = Builtintypes.int32
let int64 = Builtintypes.int64
let lazy_t = Builtintypes.lazy_t

open Format

module Ident = struct type t = string * int end

module Path =
  struct
    type t =
        Pident of Ident.t
      | Pdot of t * string * int
      | Papply of t * t

    let rec path_name = function
        Pident (name, stamp) -> name ^ "_" ^ string_of_int stamp
      | Pdot (p, s, n) -> path_name p ^ "." ^ s ^ "_" ^ string_of_int n
      | Papply (p1, p2) -> path_name p1 ^ "(" ^ path_name p2 ^ ")"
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

let box_contents (Box d) = d

let dummy_declaration =
  { type_name = "dummy"; type_params = []; type_arity = -1;
    type_kind = Type_abstract; type_manifest = None; type_variance = [];
    type_defined_with = [] }

(* Two distinct variable nodes are never equal. *)
let rec equal_type_expr_with eq t1 t2 =
  t1 == t2 ||
  match t1.desc, t2.desc with
    Tarrow (l1, a1, r1), Tarrow (l2, a2, r2) ->
      l1 = l2 && equal_type_expr_with eq a1 a2 && equal_type_expr_with eq r1 r2
  | Ttuple l1, Ttuple l2 ->
      List.length l1 = List.length l2 &&
      List.for_all2 (equal_type_expr_with eq) l1 l2
  | Tconstr (c1, args1), Tconstr (c2, args2) ->
      eq c1 c2 && List.for_all2 (equal_type_expr_with eq) args1 args2
  | _ -> false

let equal_type_expr t1 t2 =
  equal_type_expr_with
    (fun (_, b1) (_, b2) -> box_contents b1 == box_contents b2) t1 t2

(* The node itself wherever nothing under it changes. *)
let rec substitute subst t =
  match (try Some (List.assq t subst) with Not_found -> None) with
    Some t' -> t'
  | None ->
      match t.desc with
        Tvar -> t
      | Tarrow (l, a, r) ->
          let a' = substitute subst a and r' = substitute subst r in
          if a' == a && r' == r then t else { desc = Tarrow (l, a', r') }
      | Ttuple l ->
          let l' = List.map (substitute subst) l in
          if List.for_all2 ( == ) l l' then t else { desc = Ttuple l' }
      | Tconstr (c, args) ->
          let args' = List.map (substitute subst) args in
          if List.for_all2 ( == ) args args' then t
          else { desc = Tconstr (c, args') }

(* Attachments are compared with the total comparison, which stops at
   physically equal values: declarations are cyclic (list's refers to
   itself), and the structural equality would never end on them. *)
let constructors_of_type_expr t =
  let known c l = List.exists (fun c' -> c' == c || compare c' c = 0) l in
  let rec walk acc t =
    match t.desc with
      Tvar -> acc
    | Tarrow (_, a, r) -> walk (walk acc a) r
    | Ttuple l -> List.fold_left walk acc l
    | Tconstr (c, args) ->
        List.fold_left walk (if known c acc then acc else c :: acc) args
  in
  walk [] t

let iter_type_expr f t =
  match t.desc with
    Tvar -> ()
  | Tarrow (_, a, r) -> f a; f r
  | Ttuple l -> List.iter f l
  | Tconstr (_, args) -> List.iter f args

(* Names of type variables: a ... z, then a1 ... z1, a2 ... *)

let names = ref ([] : (Obj.t * string) list)
let name_counter = ref 0

let reset_names () = names := []; name_counter := 0

let new_name () =
  let n = !name_counter in
  incr name_counter;
  let letter = String.make 1 (Char.chr (97 + n mod 26)) in
  if n < 26 then letter else letter ^ string_of_int (n / 26)

let name_of_variable t =
  let key = Obj.repr t in
  try List.assq key !names with Not_found ->
    let name = new_name () in
    names := (key, name) :: !names;
    name

(* Printing *)

let rec print_path ppf = function
    Path.Pident (name, stamp) -> fprintf ppf "%s(*%d*)" name stamp
  | Path.Pdot (p, s, n) -> fprintf ppf "%a.%s(*%d*)" print_path p s n
  | Path.Papply (p1, p2) -> fprintf ppf "%a(%a)" print_path p1 print_path p2

let rec print_arrow ctx ppf t =
  match t.desc with
    Tarrow (l, a, r) ->
      fprintf ppf "@[%s%a ->@ %a@]" (if l = "" then "" else l ^ ":")
        (print_tuple ctx) a (print_arrow ctx) r
  | _ -> print_tuple ctx ppf t
and print_tuple ctx ppf t =
  match t.desc with
    Ttuple l -> fprintf ppf "@[<0>%a@]" (print_star_list ctx) l
  | _ -> print_simple ctx ppf t
and print_star_list ctx ppf = function
    [] -> ()
  | [t] -> print_simple ctx ppf t
  | t :: l ->
      fprintf ppf "%a%s@ %a" (print_simple ctx) t " *" (print_star_list ctx) l
and print_simple ctx ppf t =
  match t.desc with
    Tvar -> fprintf ppf "'%s" (name_of_variable t)
  | Tconstr (c, args) -> fprintf ppf "@[%a%a@]" (print_arguments ctx) args ctx c
  | Tarrow _ | Ttuple _ -> fprintf ppf "@[<1>(%a)@]" (print_arrow ctx) t
and print_arguments ctx ppf = function
    [] -> ()
  | [t] -> fprintf ppf "%a@ " (print_simple ctx) t
  | l -> fprintf ppf "@[<1>(%a)@]@ " (print_comma_list ctx) l
and print_comma_list ctx ppf = function
    [] -> ()
  | [t] -> print_arrow ctx ppf t
  | t :: l ->
      fprintf ppf "%a,@ %a" (print_arrow ctx) t (print_comma_list ctx) l

let print_type_expr_with ctx ppf t = print_arrow ctx ppf t

(* A parameter without a variance of its own is printed as invariant. *)
let rec params_with_variance params variance =
  match params, variance with
    [], _ -> []
  | p :: ps, v :: vs -> (p, v) :: params_with_variance ps vs
  | p :: ps, [] -> (p, (true, true, true)) :: params_with_variance ps []

let print_parameter ctx ppf (t, (co, contra, inj)) =
  fprintf ppf "%s%s%s%a" (if contra then "" else "+") (if co then "" else "-")
    (if inj then "" else "*") (print_simple ctx) t

let rec print_parameter_list ctx ppf = function
    [] -> ()
  | [p] -> print_parameter ctx ppf p
  | p :: l ->
      fprintf ppf "%a,@ %a" (print_parameter ctx) p (print_parameter_list ctx) l

let print_name_and_parameters ctx d ppf =
  match params_with_variance d.type_params d.type_variance with
    [] -> fprintf ppf "%s" d.type_name
  | [p] -> fprintf ppf "@[%a@ %s@]" (print_parameter ctx) p d.type_name
  | l -> fprintf ppf "@[(@[%a)@]@ %s@]" (print_parameter_list ctx) l d.type_name

let print_manifest ctx ppf = function
    None -> ()
  | Some m -> fprintf ppf " =@ %a" (print_arrow ctx) m

let print_private ppf = function
    Private -> fprintf ppf "private "
  | Public -> ()

let print_nothing _ppf () = ()

let print_constructor ctx ppf (name, args) =
  match args with
    [] -> fprintf ppf "%s" name
  | _ -> fprintf ppf "@[<2>%s of@ %a@]" name (print_star_list ctx) args

let rec print_constructors ctx ppf = function
    [] -> ()
  | [c] -> print_constructor ctx ppf c
  | c :: l ->
      fprintf ppf "%a@ | %a" (print_constructor ctx) c (print_constructors ctx) l

let print_fields ctx ppf fields =
  List.iter
    (fun (name, mut, t) ->
      fprintf ppf "@ @[<2>%s%s :@ %a@];"
        (match mut with Mutable -> "mutable " | Immutable -> "") name
        (print_arrow ctx) t)
    fields

let print_declaration ctx keyword ppf d =
  let header ppf =
    fprintf ppf "%t %t%a" keyword (print_name_and_parameters ctx d)
      (print_manifest ctx) d.type_manifest in
  match d.type_kind with
    Type_abstract ->
      fprintf ppf "@[<2>@[<hv 2>%t@]%a@]" header print_nothing ()
  | Type_variant (constructors, priv) ->
      fprintf ppf "@[<2>@[<hv 2>%t =@;<1 2>%a%a@]%a@]" header print_private priv
        (print_constructors ctx) constructors print_nothing ()
  | Type_record (fields, _, priv) ->
      fprintf ppf "@[<2>@[<hv 2>%t = %a{%a@;<1 -2>}@]%a@]" header print_private
        priv (print_fields ctx) fields print_nothing ()

let print_type_declarations_with ctx ppf decls =
  fprintf ppf "@[";
  (match decls with
     [] -> ()
   | d :: rest ->
       print_declaration ctx (fun ppf -> fprintf ppf "type") ppf d;
       List.iter (print_declaration ctx (fun ppf -> fprintf ppf "@ and") ppf) rest);
  fprintf ppf "@]"

let print_attachment ppf (p, _) = print_path ppf p

let print_type_expr ppf t = print_type_expr_with print_attachment ppf t

let print_type_declarations ppf decls =
  print_type_declarations_with print_attachment ppf decls

let print_type_declaration ppf d =
  print_type_declarations ppf
    (d :: List.map (fun (_, b) -> box_contents b) d.type_defined_with)

(* The predefined declarations, with this unit's type *)

let int : type_declaration = Obj.magic int
let char : type_declaration = Obj.magic char
let string : type_declaration = Obj.magic string
let float : type_declaration = Obj.magic float
let bool : type_declaration = Obj.magic bool
let unit : type_declaration = Obj.magic unit
let exn : type_declaration = Obj.magic exn
let array : type_declaration = Obj.magic array
let list : type_declaration = Obj.magic list
let format6 : type_declaration = Obj.magic format6
let option : type_declaration = Obj.magic option
let nativeint : type_declaration = Obj.magic nativeint
let int32 : type_declaration = Obj.magic int32
let int64 : type_declaration = Obj.magic int64
let lazy_t : type_declaration = Obj.magic lazy_t

let builtin_declarations =
  [int; char; string; float; bool; unit; exn; array; list; format6; option;
   nativeint; int32; int64; lazy_t]
