module IS = Set.Make (struct type t = int let compare = compare end)
module IM = Map.Make (struct type t = int let compare = compare end)

(* Pairs ordered by their first component only. *)
module PS = Set.Make (struct
  type t = int * string
  let compare (a, _) (b, _) = compare a b
end)
module PM = Map.Make (struct
  type t = int * string
  let compare (a, _) (b, _) = compare a b
end)

let ints l = "[" ^ String.concat "; " (List.map string_of_int l) ^ "]"
let set s = ints (IS.elements s)
let of_list l = List.fold_left (fun s x -> IS.add x s) IS.empty l

let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with Not_found -> print_string "Not_found");
  print_newline ()

let rec range a b = if a > b then [] else a :: range (a + 1) b

let () =
  let big = of_list (range 1 1000) in
  show "cardinal" (fun () -> string_of_int (IS.cardinal big));
  show "elements in order" (fun () ->
    string_of_bool (IS.elements big = range 1 1000));
  show "set ops" (fun () ->
    let a = of_list [5; 1; 3; 9; 7] and b = of_list [3; 4; 5; 6] in
    String.concat " "
      [set (IS.union a b); set (IS.inter a b); set (IS.diff a b);
       set (IS.remove 3 a); set (IS.remove 42 a)]);
  show "queries" (fun () ->
    let a = of_list [5; 1; 3] in
    String.concat " "
      [string_of_bool (IS.mem 3 a); string_of_bool (IS.mem 4 a);
       string_of_int (IS.min_elt a); string_of_int (IS.max_elt a);
       string_of_int (IS.choose a); string_of_bool (IS.is_empty a);
       string_of_bool (IS.is_empty IS.empty)]);
  show "min_elt empty" (fun () -> string_of_int (IS.min_elt IS.empty));
  show "max_elt empty" (fun () -> string_of_int (IS.max_elt IS.empty));
  show "compare" (fun () ->
    String.concat " "
      (List.map string_of_int
         [IS.compare (of_list [1; 2]) (of_list [1; 2; 3]);
          IS.compare (of_list [1; 3]) (of_list [1; 2; 3]);
          IS.compare (of_list [1; 2; 3]) (of_list [3; 2; 1])]));
  show "equal subset" (fun () ->
    String.concat " "
      (List.map string_of_bool
         [IS.equal (of_list [1; 2]) (of_list [2; 1]);
          IS.subset IS.empty (of_list [1]);
          IS.subset (of_list [1]) IS.empty;
          IS.subset (of_list [2; 4]) (of_list [1; 2; 3; 4]);
          IS.subset (of_list [2; 5]) (of_list [1; 2; 3; 4])]));
  show "split" (fun () ->
    let l, present, r = IS.split 5 (of_list [1; 3; 7; 9]) in
    set l ^ " " ^ string_of_bool present ^ " " ^ set r);
  show "orders" (fun () ->
    let a = of_list [4; 2; 6; 1; 3; 5; 7] in
    let visited = ref [] in
    let note x = visited := x :: !visited in
    IS.iter note a;
    let iter_order = List.rev !visited in
    visited := [];
    ignore (IS.filter (fun x -> note x; x mod 2 = 0) a);
    let filter_order = List.rev !visited in
    let evens, odds = IS.partition (fun x -> x mod 2 = 0) a in
    String.concat " "
      [ints iter_order; ints filter_order;
       ints (IS.fold (fun x l -> x :: l) a []);
       set evens; set odds;
       string_of_bool (IS.for_all (fun x -> x > 0) a);
       string_of_bool (IS.exists (fun x -> x > 6) a)]);
  show "add keeps the stored element" (fun () ->
    let s = PS.add (1, "first") PS.empty in
    let s' = PS.add (1, "second") s in
    string_of_bool (s == s') ^ " " ^ snd (PS.choose s'));
  show "union keeps the higher tree's element" (fun () ->
    let big = List.fold_left (fun s i -> PS.add (i, "big") s) PS.empty (range 1 20) in
    let u = PS.union big (PS.singleton (10, "small")) in
    String.concat "," (List.map snd (List.filter (fun (i, _) -> i = 10) (PS.elements u))))

let () =
  let m = List.fold_left (fun m i -> IM.add i (i * i) m) IM.empty (range 1 1000) in
  show "map fold" (fun () ->
    string_of_bool (IM.fold (fun k _ l -> k :: l) m [] = List.rev (range 1 1000)));
  show "map find" (fun () -> string_of_int (IM.find 12 m));
  show "map find absent" (fun () -> string_of_int (IM.find 0 m));
  show "map find empty" (fun () -> string_of_int (IM.find 0 IM.empty));
  show "map mem remove" (fun () ->
    let m' = IM.remove 12 m in
    String.concat " "
      (List.map string_of_bool
         [IM.mem 12 m; IM.mem 12 m'; IM.is_empty m; IM.is_empty IM.empty;
          IM.equal ( = ) (IM.remove 0 m) m]));
  let small = List.fold_left (fun m i -> IM.add i (string_of_int i) m) IM.empty [3; 1; 2] in
  show "map orders" (fun () ->
    let visited = ref [] in
    ignore (IM.map (fun v -> visited := v :: !visited; v) small);
    let map_order = String.concat "" (List.rev !visited) in
    visited := [];
    IM.iter (fun _ v -> visited := v :: !visited) small;
    let iter_order = String.concat "" (List.rev !visited) in
    map_order ^ " " ^ iter_order ^ " "
    ^ IM.fold (fun k v acc -> acc ^ string_of_int k ^ "=" ^ v ^ ";") (IM.mapi (fun k v -> v ^ string_of_int k) small) "");
  show "map compare equal" (fun () ->
    let a = IM.add 1 10 (IM.add 2 20 IM.empty) in
    let prefix = IM.add 1 10 IM.empty in
    let b = IM.add 1 10 (IM.add 2 25 IM.empty) in
    String.concat " "
      [string_of_int (IM.compare compare prefix a);
       string_of_int (IM.compare compare a b);
       string_of_int (IM.compare compare a a);
       string_of_bool (IM.equal ( = ) a b);
       string_of_bool (IM.equal (fun _ _ -> true) a b)]);
  show "map add replaces the key" (fun () ->
    let m = PM.add (1, "old") "a" PM.empty in
    let m = PM.add (1, "new") "b" m in
    PM.fold (fun (_, name) v acc -> acc ^ name ^ "=" ^ v) m "")
