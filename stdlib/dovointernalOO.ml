(* DovointernalOO: the run-time support of classes and objects.

   A class table gives every method name a label (a slot of the method
   array) and every instance variable a field of the objects. The method
   array starts with the public methods, found at run time by their tag:

     0           the number n of public methods
     1           the cache mask, 4 * fit_size n - 1 (a byte offset mask)
     2i+2, 2i+3  closure and tag of the i-th public method, tags increasing
     2n+2 ...    private methods, and the cache slots of forwarding sends

   An object is a block of the object tag: field 0 its class's method
   array, field 1 its id, then its instance variables. The integer 0 in
   place of an object or of an array means "none yet" or "empty". *)

type tag = int
type label = int
type t = DummyA | DummyB | DummyC of int
type item = t
type meth = item
type obj = Obj.t
type closure = item

external magic : 'a -> 'b = "%identity"

(* Ids of objects, for comparison and hashing of objects. *)

let last_id = ref 0

let new_id () =
  let id = !last_id in
  last_id := id + 1;
  id

(* The tag of a public method: the hash that the compilers compute for
   method names and polymorphic-variant tags, kept to 31 bits, signed. *)

let public_method_label s : tag =
  let accu = ref 0 in
  for i = 0 to String.length s - 1 do
    accu := 223 * !accu + Char.code s.[i]
  done;
  let tag = !accu land (1 lsl 31 - 1) in
  if tag > 0x3FFFFFFF then tag - (1 lsl 31) else tag

(* Maps of the class tables *)

module Vars = Map.Make (struct type t = string let compare = compare end)
module Meths = Map.Make (struct type t = string let compare = compare end)
module Labs = Map.Make (struct type t = label let compare = compare end)

type vars = int Vars.t
type meths = label Meths.t
type labs = bool Labs.t

type table = {
  mutable size : int;
  mutable methods : Obj.t array;
  mutable methods_by_name : meths;
  mutable methods_by_label : labs;
  mutable previous_states :
    (meths * labs * (label * item) list * vars * label list * string list)
    list;
  mutable hidden_meths : (label * item) list;
  mutable vars : vars;
  mutable initializers : (obj -> unit) list;
}

(* The empty block of tag 0: the content of a slot not yet set. *)
let dummy_met : item = magic (Obj.new_block 0 0)

let table_count = ref 0
let method_count = ref 0
let inst_var_count = ref 0

let rec fit_size n = if n <= 2 then n else fit_size ((n + 1) / 2) * 2

let new_table (tags : tag array) =
  incr table_count;
  let n = Array.length tags in
  let methods = Array.make (n * 2 + 2) (Obj.repr dummy_met) in
  methods.(0) <- Obj.repr n;
  methods.(1) <- Obj.repr (fit_size n * Sys.word_size / 8 - 1);
  for i = 0 to n - 1 do methods.(i * 2 + 3) <- Obj.repr tags.(i) done;
  { size = 2; methods = methods; methods_by_name = Meths.empty;
    methods_by_label = Labs.empty; previous_states = []; hidden_meths = [];
    vars = Vars.empty; initializers = [] }

let resize table len =
  let old = table.methods in
  if len > Array.length old then begin
    let methods = Array.make len (Obj.repr dummy_met) in
    Array.blit old 0 methods 0 (Array.length old);
    table.methods <- methods
  end

let put table label (f : item) =
  resize table (label + 1);
  table.methods.(label) <- Obj.repr f

(* Arrays of names that the compiled code passes as the integer 0 when
   empty. *)

let is_none (a : 'a array) = Obj.is_int (Obj.repr a)
let to_list a = if is_none a then [] else Array.to_list a
let to_array a = if is_none a then [||] else a

(* Class tables *)

let new_method table : label =
  let index = Array.length table.methods in
  resize table (index + 1);
  index

let get_method_label table name =
  try Meths.find name table.methods_by_name
  with Not_found ->
    let label = new_method table in
    table.methods_by_name <- Meths.add name label table.methods_by_name;
    table.methods_by_label <- Labs.add label true table.methods_by_label;
    label

let get_method_labels table names = Array.map (get_method_label table) names

let set_method table label (f : meth) =
  incr method_count;
  if Labs.find label table.methods_by_label then put table label f
  else table.hidden_meths <- (label, f) :: table.hidden_meths

let get_method table label : meth =
  try List.assoc label table.hidden_meths
  with Not_found -> magic table.methods.(label)

let new_slot table =
  let index = table.size in
  table.size <- index + 1;
  index

let new_variable table name =
  try Vars.find name table.vars
  with Not_found ->
    let index = new_slot table in
    if name <> "" then table.vars <- Vars.add name index table.vars;
    index

let new_methods_variables table meths vals =
  let meths = to_array meths and vals = to_array vals in
  let nmeths = Array.length meths and nvals = Array.length vals in
  let res = Array.make (nmeths + nvals) 0 in
  for i = 0 to nmeths - 1 do
    res.(i) <- get_method_label table meths.(i)
  done;
  for i = 0 to nvals - 1 do
    res.(i + nmeths) <- new_variable table vals.(i)
  done;
  res

let get_variable table name =
  try Vars.find name table.vars
  with Not_found -> raise (Assert_failure ("dovointernalOO", 284, 50))

let get_variables table names = Array.map (get_variable table) names

(* Inheritance: the parent's initialiser runs on the child's table seen
   through the parent's type. narrow saves the current view and restricts
   it to the parent's variables and methods; widen restores the saved
   view, keeping what the parent allocated. *)

let narrow table vars virt_meths concr_meths =
  let vars = to_list vars
  and virt_meths = to_list virt_meths
  and concr_meths = to_list concr_meths in
  let virt_meth_labs = List.map (get_method_label table) virt_meths in
  let concr_meth_labs = List.map (get_method_label table) concr_meths in
  table.previous_states <-
    (table.methods_by_name, table.methods_by_label, table.hidden_meths,
     table.vars, virt_meth_labs, vars)
    :: table.previous_states;
  table.vars <-
    Vars.fold
      (fun name index tvars ->
        if List.mem name vars then Vars.add name index tvars else tvars)
      table.vars Vars.empty;
  let by_name = ref Meths.empty and by_label = ref Labs.empty in
  List.iter2
    (fun name label ->
      by_name := Meths.add name label !by_name;
      let visible =
        try Labs.find label table.methods_by_label with Not_found -> true
      in
      by_label := Labs.add label visible !by_label)
    concr_meths concr_meth_labs;
  List.iter2
    (fun name label ->
      by_name := Meths.add name label !by_name;
      by_label := Labs.add label false !by_label)
    virt_meths virt_meth_labs;
  table.methods_by_name <- !by_name;
  table.methods_by_label <- !by_label;
  table.hidden_meths <-
    List.filter
      (fun (label, _) -> not (List.mem label virt_meth_labs))
      table.hidden_meths

let widen table =
  let (by_name, by_label, saved_hidden, saved_vars, virt_meths, vars) =
    List.hd table.previous_states
  in
  table.previous_states <- List.tl table.previous_states;
  table.vars <-
    List.fold_left
      (fun s name -> Vars.add name (Vars.find name table.vars) s)
      saved_vars vars;
  table.methods_by_name <- by_name;
  table.methods_by_label <- by_label;
  table.hidden_meths <-
    List.fold_right
      (fun ((label, _) as met) hm ->
        if List.mem label virt_meths then hm else met :: hm)
      table.hidden_meths saved_hidden

let add_initializer table f = table.initializers <- f :: table.initializers

let dummy_table = {
  size = 0;
  methods = [| Obj.repr 0 |];
  methods_by_name = Meths.empty;
  methods_by_label = Labs.empty;
  previous_states = [];
  hidden_meths = [];
  vars = Vars.empty;
  initializers = [];
}

let create_table public_methods =
  if is_none public_methods then new_table [||]
  else begin
    let tags = Array.map public_method_label public_methods in
    let table = new_table tags in
    Array.iteri
      (fun i name ->
        let label = i * 2 + 2 in
        table.methods_by_name <- Meths.add name label table.methods_by_name;
        table.methods_by_label <- Labs.add label true table.methods_by_label)
      public_methods;
    table
  end

(* Finishing a class: the array is grown so that every offset that the
   cache mask of a send can produce stays inside it. *)
let init_class table =
  inst_var_count := !inst_var_count + table.size - 1;
  table.initializers <- List.rev table.initializers;
  resize table (3 + magic table.methods.(1) * 16 / Sys.word_size)

let inherits cla vals virt_meths concr_meths (_, super, _, env) top =
  narrow cla vals virt_meths concr_meths;
  let init = if top then Obj.repr (super cla env) else Obj.repr (super cla) in
  widen cla;
  Array.concat
    [ [| init |];
      magic (Array.map (get_variable cla) (to_array vals));
      Array.map
        (fun name -> magic (get_method cla (get_method_label cla name)))
        (to_array concr_meths) ]

let make_class pub_meths class_init =
  let table = create_table pub_meths in
  let env_init = class_init table in
  init_class table;
  (env_init (Obj.repr 0), class_init, env_init, Obj.repr 0)

type init_table = { mutable env_init : t; mutable class_init : table -> t }

let make_class_store pub_meths class_init init_table =
  let table = create_table pub_meths in
  let env_init = class_init table in
  init_class table;
  init_table.class_init <- class_init;
  init_table.env_init <- env_init

let dummy_class loc =
  let undef = fun _ -> raise (Undefined_recursive_module loc) in
  (magic undef, undef, undef, Obj.repr 0)

(* Objects *)

let copy (o : obj) : obj =
  let o' = Obj.dup o in
  Obj.set_field o' 1 (Obj.repr (new_id ()));
  o'

(* The instance variables start as the integer 0 (new_block's filling). *)
let create_object table : obj =
  let obj = Obj.new_block Obj.object_tag table.size in
  Obj.set_field obj 0 (Obj.repr table.methods);
  Obj.set_field obj 1 (Obj.repr (new_id ()));
  obj

let create_object_opt (obj_0 : obj) table =
  if Obj.is_block obj_0 then obj_0 else create_object table

let run_initializers obj table =
  List.iter (fun f -> f obj) table.initializers

let run_initializers_opt (obj_0 : obj) obj table =
  if Obj.is_int obj_0 then run_initializers obj table;
  obj

let create_object_and_run_initializers (obj_0 : obj) table =
  if Obj.is_block obj_0 then obj_0
  else begin
    let obj = create_object table in
    run_initializers obj table;
    obj
  end

(* Class-table caches of classes defined inside functions and functors: a
   tree keyed, level by level, by the closures of the enclosing classes
   (compared physically). A node is Cons (key, data, next): data is the
   subtree of the next key, next the sibling of another key. *)

type tables = Empty | Cons of closure * tables * tables

type mut_tables = {
  key : closure;
  mutable data : tables;
  mutable next : tables;
}

let mut (t : tables) : mut_tables = magic t

let build_path n keys (tables : tables) =
  let res = Cons (magic 0, Empty, Empty) in
  let r = ref res in
  for i = 0 to n do r := Cons (keys.(i), !r, Empty) done;
  (mut tables).data <- !r;
  res

let rec lookup_keys i keys (tables : tables) =
  if i < 0 then tables
  else begin
    let key = keys.(i) in
    let rec lookup (node : tables) =
      let m = mut node in
      if m.key == key then lookup_keys (i - 1) keys m.data
      else
        match m.next with
          Empty ->
            let next = Cons (key, Empty, Empty) in
            m.next <- next;
            build_path (i - 1) keys next
        | Cons _ -> lookup m.next
    in
    lookup tables
  end

let lookup_tables (root : tables) keys =
  match (mut root).data with
    Empty -> build_path (Array.length keys - 1) keys root
  | Cons _ -> lookup_keys (Array.length keys - 1) keys (mut root).data

(* Method implementations. The class compiler describes simple methods by
   a kind and its operands; each builder below makes the method closure,
   of self (and of the value stored, for set_var). Fields and slots are
   read when the method runs. *)

let ret (f : obj -> 'a) : closure = magic f

let meth_of (self : obj) n : obj -> 'a =
  magic (Obj.field (Obj.field self 0) n)
let meth2_of (self : obj) n : obj -> 'b -> 'a =
  magic (Obj.field (Obj.field self 0) n)
let self_meth (self : obj) n = meth_of self n self
let env_field (self : obj) e n = Obj.field (Obj.field self e) n

(* A send through the cache slot c of the sender's method array: the slot
   holds 2i - 6 for the index i where the tag was found last, the mask of
   the receiver's array keeps the guess inside it; a miss bisects the tags
   and updates the slot. A receiver without public methods has nothing to
   find (and a mask that bounds nothing): Not_found, as in the runtime's
   own lookup. *)
let send_cached (sender : obj) (receiver : Obj.t) (t : tag) c =
  let ms : Obj.t array = magic (Obj.field receiver 0) in
  let cache : Obj.t array = magic (Obj.field sender 0) in
  let j = (magic cache.(c) land magic ms.(1)) / 2 + 3 in
  if j < Array.length ms && magic ms.(j) = t then
    (magic ms.(j - 1) : Obj.t -> 'a) receiver
  else begin
    let n : int = magic ms.(0) in
    if n = 0 then raise Not_found;
    let lo = ref 3 and hi = ref (2 * n + 1) in
    while !lo < !hi do
      let mid = ((!lo + !hi) / 2) lor 1 in
      if t < magic ms.(mid) then hi := mid - 2 else lo := mid
    done;
    cache.(c) <- Obj.repr (2 * !lo - 6);
    (magic ms.(!lo - 1) : Obj.t -> 'a) receiver
  end

let get_const x = ret (fun _ -> x)
let get_var n = ret (fun self -> Obj.field self n)
let get_env e n = ret (fun self -> env_field self e n)
let get_meth n = ret (fun self -> self_meth self n)
let set_var n : closure =
  magic (fun self (v : Obj.t) -> Obj.set_field self n v)
let app_const f x = ret (fun _ -> f x)
let app_var f n = ret (fun self -> f (Obj.field self n))
let app_env f e n = ret (fun self -> f (env_field self e n))
let app_meth f n = ret (fun self -> f (self_meth self n))
let app_const_const f x y = ret (fun _ -> f x y)
let app_const_var f x n = ret (fun self -> f x (Obj.field self n))
let app_const_env f x e n = ret (fun self -> f x (env_field self e n))
let app_const_meth f x n = ret (fun self -> f x (self_meth self n))
let app_var_const f n x = ret (fun self -> f (Obj.field self n) x)
let app_env_const f e n x = ret (fun self -> f (env_field self e n) x)
let app_meth_const f n x = ret (fun self -> f (self_meth self n) x)
let meth_app_const n x = ret (fun self -> meth2_of self n self x)
let meth_app_var n m =
  ret (fun self -> meth2_of self n self (Obj.field self m))
let meth_app_env n e m =
  ret (fun self -> meth2_of self n self (env_field self e m))
let meth_app_meth n m =
  ret (fun self -> meth2_of self n self (self_meth self m))
let send_const t x c = ret (fun self -> send_cached self x t c)
let send_var t n c = ret (fun self -> send_cached self (Obj.field self n) t c)
let send_env t e n c =
  ret (fun self -> send_cached self (env_field self e n) t c)
let send_meth t n c =
  ret (fun self -> send_cached self (self_meth self n) t c)

(* A cache slot of table's method array, starting at 0. A slot at an odd
   index inside the area that cache offsets reach would be read as a tag
   by a send to this class's objects, so it is skipped. *)
let new_cache table =
  let n = new_method table in
  let n =
    if n mod 2 = 0
       || n > 2 + magic table.methods.(1) * 16 / Sys.word_size
    then n
    else new_method table
  in
  table.methods.(n) <- Obj.repr 0;
  n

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

(* Reads one description after position !i of methods, leaving !i on its
   last element. A closure stands for itself; an integer is the code of a
   kind (the constructors of impl in order), followed by its operands. *)
let method_impl table i (methods : Obj.t array) : closure =
  let next () = incr i; methods.(!i) in
  let int () : int = magic (next ()) in
  let k = next () in
  if Obj.is_block k then magic k
  else
    match (magic k : impl) with
      GetConst -> let x = next () in get_const x
    | GetVar -> let n = int () in get_var n
    | GetEnv -> let e = int () in let n = int () in get_env e n
    | GetMeth -> let n = int () in get_meth n
    | SetVar -> let n = int () in set_var n
    | AppConst ->
        let f = next () in let x = next () in app_const (magic f) x
    | AppVar -> let f = next () in let n = int () in app_var (magic f) n
    | AppEnv ->
        let f = next () in let e = int () in let n = int () in
        app_env (magic f) e n
    | AppMeth -> let f = next () in let n = int () in app_meth (magic f) n
    | AppConstConst ->
        let f = next () in let x = next () in let y = next () in
        app_const_const (magic f) x y
    | AppConstVar ->
        let f = next () in let x = next () in let n = int () in
        app_const_var (magic f) x n
    | AppConstEnv ->
        let f = next () in let x = next () in let e = int () in
        let n = int () in
        app_const_env (magic f) x e n
    | AppConstMeth ->
        let f = next () in let x = next () in let n = int () in
        app_const_meth (magic f) x n
    | AppVarConst ->
        let f = next () in let n = int () in let x = next () in
        app_var_const (magic f) n x
    | AppEnvConst ->
        let f = next () in let e = int () in let n = int () in
        let x = next () in
        app_env_const (magic f) e n x
    | AppMethConst ->
        let f = next () in let n = int () in let x = next () in
        app_meth_const (magic f) n x
    | MethAppConst -> let n = int () in let x = next () in meth_app_const n x
    | MethAppVar -> let n = int () in let m = int () in meth_app_var n m
    | MethAppEnv ->
        let n = int () in let e = int () in let m = int () in
        meth_app_env n e m
    | MethAppMeth -> let n = int () in let m = int () in meth_app_meth n m
    | SendConst ->
        let t = int () in let x = next () in send_const t x (new_cache table)
    | SendVar ->
        let t = int () in let n = int () in send_var t n (new_cache table)
    | SendEnv ->
        let t = int () in let e = int () in let n = int () in
        send_env t e n (new_cache table)
    | SendMeth ->
        let t = int () in let n = int () in send_meth t n (new_cache table)
    | Closure _ -> assert false

let set_methods table (methods : Obj.t array) =
  let len = Array.length methods and i = ref 0 in
  while !i < len do
    let label : label = magic methods.(!i) in
    let clo = method_impl table i methods in
    set_method table label clo;
    incr i
  done

(* Parameters and statistics *)

type params = {
  compact_table : bool;
  copy_parent : bool;
  clean_when_copying : bool;
  retry_count : int;
  bucket_small_size : int;
}

let params = {
  compact_table = true;
  copy_parent = true;
  clean_when_copying = true;
  retry_count = 3;
  bucket_small_size = 16;
}

type stats = { classes : int; methods : int; inst_vars : int }

let stats () =
  { classes = !table_count; methods = !method_count;
    inst_vars = !inst_var_count }
