(* DovointernalMod: placeholders of recursively defined modules.

   A Function or Lazy placeholder reaches the real value through a cell of
   its own; the cell's setter is kept, keyed by the placeholder (compared
   physically), until the update. Once updated, the field of the enclosing
   module placeholder holds the real value itself, so that later accesses
   skip the indirection; copies taken before the update keep working
   through the cell. Class and Type placeholders are blocks whose fields are
   overwritten with the real value's. *)

type shape =
    Function
  | Lazy
  | Class
  | Type
  | Module of shape array

let pending = ref ([] : (Obj.t * (Obj.t -> unit)) list)

let rec take placeholder = function
    [] -> invalid_arg "DovointernalMod.update_mod"
  | (p, set) :: rest when p == placeholder -> (set, rest)
  | entry :: rest ->
      let (set, rest') = take placeholder rest in
      (set, entry :: rest')

let register placeholder set = pending := (placeholder, set) :: !pending

let rec init_mod loc shape =
  match shape with
    Function ->
      let cell = ref (fun _ -> raise (Undefined_recursive_module loc)) in
      let f = Obj.repr (fun x -> !cell x) in
      register f (fun v -> cell := Obj.obj v);
      f
  | Lazy ->
      let cell = ref (lazy (raise (Undefined_recursive_module loc))) in
      let l = Obj.repr (lazy (Lazy.force !cell)) in
      register l (fun v -> cell := Obj.obj v);
      l
  | Class -> Obj.repr (DovointernalOO.dummy_class loc)
  | Type -> Obj.repr (Array.make 7 (Obj.repr 0))
  | Module components -> Obj.repr (Array.map (init_mod loc) components)

let copy_fields placeholder v =
  for i = 0 to Obj.size v - 1 do Obj.set_field placeholder i (Obj.field v i) done

let rec update_mod shape placeholder v =
  match shape with
    Function | Lazy ->
      let (set, rest) = take placeholder !pending in
      pending := rest;
      set v
  | Class | Type -> copy_fields placeholder v
  | Module components ->
      Array.iteri
        (fun i component ->
          update_mod component (Obj.field placeholder i) (Obj.field v i);
          match component with
            Function | Lazy -> Obj.set_field placeholder i (Obj.field v i)
          | Class | Type | Module _ -> ())
        components
