(* XGprint: the generic printer. The value's memory is walked under the
   guidance of the run-time type of its static type: tuples, records and
   constructors by their fields, the predefined types through the printers
   of base_printers (found by their declaration, compared physically). *)

type depth_info = { max_depth : int; cur_depth : int }
type base_printer = depth_info -> Format.formatter -> Obj.t -> unit

let deeper di = { di with cur_depth = di.cur_depth + 1 }
let too_deep di = di.max_depth < di.cur_depth
let ellipsis ppf = Format.fprintf ppf "..."

(* Element k of a sequence is printed at the sequence's depth plus k: a
   long sequence ends with "..." where that depth passes the maximum. *)
let rec print_elements p di k ppf = function
  | [] -> ()
  | x :: rest ->
      if k > 0 then Format.fprintf ppf ";@ ";
      if di.max_depth < di.cur_depth + k then ellipsis ppf
      else begin
        p { di with cur_depth = di.cur_depth + k } ppf x;
        print_elements p di (k + 1) ppf rest
      end

let rec list_of_value v =
  if Obj.is_int v then [] else Obj.field v 0 :: list_of_value (Obj.field v 1)

let list_printer printers di ppf v =
  match printers with
  | [p] ->
      if too_deep di then ellipsis ppf
      else if Obj.is_int v then Format.fprintf ppf "[]"
      else Format.fprintf ppf "@[<2>[ %a ]@]" (fun ppf l -> print_elements p di 0 ppf l) (list_of_value v)
  | _ -> assert false

let array_elements v =
  let n = Obj.size v in
  let rec from i = if i >= n then [] else
    (if Obj.tag v = Obj.double_array_tag then Obj.repr (Obj.double_field v i) else Obj.field v i) :: from (i + 1) in
  from 0

let array_printer printers di ppf v =
  match printers with
  | [p] ->
      if too_deep di then ellipsis ppf
      else if Obj.size v = 0 then Format.fprintf ppf "[||]"
      else Format.fprintf ppf "@[<3>[| %a |]@]" (fun ppf l -> print_elements p di 0 ppf l) (array_elements v)
  | _ -> assert false

let simple f = fun _ di ppf v -> f ppf v

let base_printers : (Rtype.type_declaration * (base_printer list -> base_printer)) list =
  let d (x : Builtintypes.type_declaration) : Rtype.type_declaration = Obj.magic x in
  [ d Builtintypes.int, simple (fun ppf v -> Format.fprintf ppf "%i" (Obj.obj v));
    d Builtintypes.char, simple (fun ppf v -> Format.fprintf ppf "%C" (Obj.obj v));
    d Builtintypes.string, simple (fun ppf v -> Format.fprintf ppf "%S" (Obj.obj v));
    d Builtintypes.float, simple (fun ppf v -> Format.fprintf ppf "%F" (Obj.obj v));
    d Builtintypes.bool, simple (fun ppf v -> Format.fprintf ppf "%B" (Obj.obj v));
    d Builtintypes.unit, simple (fun ppf _ -> Format.fprintf ppf "()");
    d Builtintypes.exn, simple (fun ppf _ -> Format.fprintf ppf "<exn>");
    d Builtintypes.nativeint, simple (fun ppf v -> Format.fprintf ppf "%nd" (Obj.obj v));
    d Builtintypes.int32, simple (fun ppf v -> Format.fprintf ppf "%ld" (Obj.obj v));
    d Builtintypes.int64, simple (fun ppf v -> Format.fprintf ppf "%Ld" (Obj.obj v));
    d Builtintypes.list, list_printer;
    d Builtintypes.array, array_printer ]

type printer = Rtype.type_expr -> depth_info -> Format.formatter -> Obj.t -> unit

let rec base_printer_of d = function
  | [] -> None
  | (d', p) :: rest -> if d' == d then Some p else base_printer_of d rest

let rec separated sep pr ppf = function
  | [] -> ()
  | [x] -> pr ppf x
  | x :: rest -> pr ppf x; Format.fprintf ppf sep; separated sep pr ppf rest

let fields_of v n = let rec from i = if i >= n then [] else Obj.field v i :: from (i + 1) in from 0

(* The constructors with (or without) arguments, in declaration order. *)
let rec nth_constructor with_args n = function
  | [] -> assert false
  | (name, args) :: rest ->
      if (args <> []) = with_args then (if n = 0 then (name, args) else nth_constructor with_args (n - 1) rest)
      else nth_constructor with_args n rest

let print_with (pr : printer) (te : Rtype.type_expr) di ppf v =
  if too_deep di then ellipsis ppf
  else
    let di' = deeper di in
    match te.Rtype.desc with
    | Rtype.Tvar -> Format.fprintf ppf "<poly>"
    | Rtype.Tarrow _ -> Format.fprintf ppf "<fun>"
    | Rtype.Ttuple ts ->
        let members = List.combine ts (fields_of v (List.length ts)) in
        Format.fprintf ppf "(@[%a@])" (separated ",@ " (fun ppf (t, x) -> pr t di' ppf x)) members
    | Rtype.Tconstr ((_, box), args) ->
        let d = Rtype.box_contents box in
        match base_printer_of d base_printers with
        | Some p -> p (List.map (fun a -> pr a) args) di ppf v
        | None ->
            let subst = Rtype.substitute (List.combine d.Rtype.type_params args) in
            match d.Rtype.type_kind with
            | Rtype.Type_abstract ->
                (match d.Rtype.type_manifest with
                 | None -> Format.fprintf ppf "<abstr>"
                 | Some m -> pr (subst m) di ppf v)
            | Rtype.Type_variant ([], _) -> Format.fprintf ppf "%s" (Printexc.to_string (Obj.obj v))
            | Rtype.Type_variant (constructors, _) ->
                if Obj.is_int v then
                  Format.fprintf ppf "%s" (fst (nth_constructor false (Obj.obj v) constructors))
                else begin
                  let name, arg_types = nth_constructor true (Obj.tag v) constructors in
                  let items = List.combine (List.map subst arg_types) (fields_of v (List.length arg_types)) in
                  match items with
                  | [t, x] -> Format.fprintf ppf "@[%s (%a)@]" name (pr t di') x
                  | _ ->
                      Format.fprintf ppf "@[<2>%s@ (@[%a@])@]" name
                        (separated ",@," (fun ppf (t, x) -> pr t di' ppf x)) items
                end
            | Rtype.Type_record (fields, repr, _) ->
                let n = List.length fields in
                let values =
                  match repr with
                  | Rtype.Record_regular -> fields_of v n
                  | Rtype.Record_float ->
                      let rec from i = if i >= n then [] else Obj.repr (Obj.double_field v i) :: from (i + 1) in
                      from 0 in
                let items = List.combine fields values in
                Format.fprintf ppf "@[<hov2>{ %a }@]"
                  (separated ";@ " (fun ppf ((name, _, t), x) ->
                     Format.fprintf ppf "@[<2>%s=@ %a@]" name (pr (subst t) di') x))
                  items

let rec closed te di ppf v = print_with closed te di ppf v

let print te ?(depth = 20) ppf v = closed te { max_depth = depth; cur_depth = 0 } ppf v

let eprint te ?depth v = Format.eprintf "%a@." (fun ppf v -> print te ?depth ppf v) v
