(* The placeholders of recursive modules, for programs linked without the
   library: a function placeholder calls through a cell that the update
   fills; a type's field and a submodule's fields are copied. *)
type shape = Function | Lazy | Class | Type | Module of shape array
type t
type 'a cell = { mutable contents : 'a }
external repr : 'a -> t = "%identity"
external obj : t -> 'a = "%identity"
external field : t -> int -> t = "%obj_field"
external set_field : t -> int -> t -> unit = "%obj_set_field"
external make_vect : int -> 'a -> 'a array = "dovo_make_vect"
external length : 'a array -> int = "%array_length"
external get : 'a array -> int -> 'a = "%array_safe_get"
external set : 'a array -> int -> 'a -> unit = "%array_safe_set"
external ( == ) : 'a -> 'a -> bool = "%eq"
external ( - ) : int -> int -> int = "%subint"
external raise : exn -> 'a = "%raise"
let pending : (t * (t -> t) cell) list cell = { contents = [] }
let rec init_mod loc shape =
  match shape with
  | Function ->
      let cell = { contents = (fun _ -> raise (Undefined_recursive_module loc)) } in
      let f = repr (fun x -> cell.contents x) in
      pending.contents <- (f, cell) :: pending.contents;
      f
  | Module comps ->
      let n = length comps in
      let block = make_vect n (repr 0) in
      for i = 0 to n - 1 do set block i (init_mod loc (get comps i)) done;
      repr block
  | Lazy | Class | Type -> repr (make_vect 1 (repr 0))
let rec find f = function
  | [] -> raise Not_found
  | (g, cell) :: rest -> if g == f then cell else find f rest
let rec update_mod shape o n =
  match shape with
  | Function -> (find o pending.contents).contents <- obj n
  | Module comps ->
      for i = 0 to length comps - 1 do
        match get comps i with
        | Type -> set_field o i (field n i)
        | Function ->
            update_mod Function (field o i) (field n i);
            set_field o i (field n i)
        | c -> update_mod c (field o i) (field n i)
      done
  | Lazy | Class | Type -> ()
