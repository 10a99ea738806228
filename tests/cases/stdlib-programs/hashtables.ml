let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s)
   | Not_found -> print_string "Not_found");
  print_newline ()

let ints l = "[" ^ String.concat "; " (List.map string_of_int l) ^ "]"

(* The bucket count, read from the table's representation. *)
let buckets h = Array.length (Obj.magic (Obj.field (Obj.repr h) 1) : int array)

module IntHash = struct
  type t = int
  let equal = ( = )
  let hash _ = -1
end

module H = Hashtbl.Make (IntHash)

let () =
  show "create 0 -5 1" (fun () ->
    ints [buckets (Hashtbl.create 0); buckets (Hashtbl.create (-5)); buckets (Hashtbl.create 1)]);
  show "create huge" (fun () -> string_of_int (buckets (Hashtbl.create (Sys.max_array_length + 1))));
  show "growth from 1" (fun () ->
    let h = Hashtbl.create 1 in
    let counts = ref [] in
    for i = 1 to 15 do
      Hashtbl.add h i i;
      if i = 2 || i = 3 || i = 6 || i = 7 || i = 14 || i = 15 then counts := buckets h :: !counts
    done;
    ints (List.rev !counts));
  show "growth from 16" (fun () ->
    let h = Hashtbl.create 16 in
    let counts = ref [] in
    for i = 1 to 67 do
      Hashtbl.add h (string_of_int i) i;
      if i = 32 || i = 33 || i = 66 || i = 67 then counts := buckets h :: !counts
    done;
    ints (List.rev !counts));
  show "hidden bindings" (fun () ->
    let h = Hashtbl.create 1 in
    Hashtbl.add h "k" 1;
    Hashtbl.add h "k" 2;
    let a = Hashtbl.find h "k" and l = Hashtbl.find_all h "k" and n = Hashtbl.length h in
    Hashtbl.remove h "k";
    let b = Hashtbl.find h "k" and m = Hashtbl.length h in
    Hashtbl.remove h "k";
    let c = (try string_of_int (Hashtbl.find h "k") with Not_found -> "Not_found") in
    String.concat " " [string_of_int a; ints l; string_of_int n; string_of_int b; string_of_int m; c]);
  show "order kept through growth" (fun () ->
    let h = Hashtbl.create 1 in
    for i = 1 to 5 do Hashtbl.add h "same" i done;
    let before = Hashtbl.find_all h "same" in
    for i = 1 to 100 do Hashtbl.add h (string_of_int i) i done;
    ints before ^ " " ^ ints (Hashtbl.find_all h "same"));
  show "replace" (fun () ->
    let h = Hashtbl.create 4 in
    Hashtbl.add h 1 "a";
    Hashtbl.add h 1 "b";
    Hashtbl.replace h 1 "c";
    Hashtbl.replace h 2 "d";
    String.concat " " (Hashtbl.find_all h 1) ^ " " ^ Hashtbl.find h 2 ^ " "
    ^ string_of_int (Hashtbl.length h));
  show "replace keeps the stored key" (fun () ->
    let h = Hashtbl.create 4 in
    let k1 = "key" in
    Hashtbl.add h k1 1;
    Hashtbl.replace h (String.copy k1) 2;
    let r = ref "" in
    Hashtbl.iter (fun k v -> r := string_of_bool (k == k1) ^ " " ^ string_of_int v) h;
    !r);
  show "replace grows" (fun () ->
    let h = Hashtbl.create 1 in
    Hashtbl.replace h 1 1; Hashtbl.replace h 2 2; Hashtbl.replace h 3 3;
    string_of_int (buckets h));
  show "replace and mem past the first cell" (fun () ->
    let h = Hashtbl.create 1 in
    Hashtbl.add h 1 "a"; Hashtbl.add h 2 "b"; Hashtbl.add h 1 "x";
    Hashtbl.remove h 1;
    Hashtbl.replace h 1 "c";
    Hashtbl.replace h 4 "d";
    let r = ref [] in
    Hashtbl.iter (fun k v -> r := (string_of_int k ^ v) :: !r) h;
    String.concat " " (List.rev !r) ^ " " ^ string_of_bool (Hashtbl.mem h 1) ^ " "
    ^ string_of_bool (Hashtbl.mem h 3) ^ " " ^ string_of_int (Hashtbl.length h) ^ " "
    ^ string_of_int (buckets h));
  show "nan key" (fun () ->
    let h = Hashtbl.create 4 in
    Hashtbl.add h nan "nan";
    Hashtbl.find h nan);
  show "remove absent" (fun () ->
    let h = Hashtbl.create 4 in
    Hashtbl.add h 1 1;
    Hashtbl.remove h 2;
    string_of_int (Hashtbl.length h));
  show "fold empty" (fun () -> string_of_int (Hashtbl.fold (fun _ _ a -> a + 1) (Hashtbl.create 3) 42));
  show "fold sum" (fun () ->
    let h = Hashtbl.create 3 in
    for i = 1 to 10 do Hashtbl.add h i i done;
    string_of_int (Hashtbl.fold (fun k v a -> a + k * v) h 0));
  show "copy is separate" (fun () ->
    let h = Hashtbl.create 3 in
    Hashtbl.add h 1 "one";
    let c = Hashtbl.copy h in
    Hashtbl.add c 2 "two";
    Hashtbl.remove c 1;
    let n = ref 0 in
    Hashtbl.iter (fun _ _ -> incr n) h;
    Hashtbl.find h 1 ^ " " ^ string_of_int (Hashtbl.length h) ^ " " ^ string_of_int !n
    ^ " " ^ string_of_bool (Hashtbl.mem c 1));
  show "clear" (fun () ->
    let h = Hashtbl.create 1 in
    for i = 1 to 7 do Hashtbl.add h i i done;
    Hashtbl.clear h;
    string_of_int (Hashtbl.length h) ^ " " ^ string_of_int (buckets h) ^ " "
    ^ string_of_bool (Hashtbl.mem h 3));
  show "iter while growing" (fun () ->
    let h = Hashtbl.create 1 in
    Hashtbl.add h 1 1;
    Hashtbl.add h 2 2;
    let seen = ref [] in
    Hashtbl.iter (fun k _ -> seen := k :: !seen; for i = 10 to 20 do Hashtbl.add h (i * k) 0 done) h;
    ints (List.rev !seen) ^ " " ^ string_of_int (Hashtbl.length h) ^ " " ^ string_of_int (buckets h));
  show "functor with hash -1" (fun () ->
    let h = H.create 5 in
    for i = 1 to 20 do H.add h i (i * i) done;
    H.replace h 3 0;
    H.remove h 4;
    let b = buckets h in
    let data = (Obj.magic (Obj.field (Obj.repr h) 1) : Obj.t array) in
    let used = ref [] in
    Array.iteri (fun i x -> if Obj.is_block x then used := i :: !used) data;
    String.concat " "
      [string_of_int (H.find h 5); string_of_int (H.find h 3); string_of_bool (H.mem h 4);
       string_of_int (H.length h); string_of_int b; ints !used;
       string_of_int (max_int mod b)]);
  show "functor find_all" (fun () ->
    let h = H.create 1 in
    H.add h 1 "a"; H.add h 1 "b"; H.add h 2 "c";
    String.concat " " (H.find_all h 1));
  show "hash" (fun () ->
    string_of_bool (Hashtbl.hash "abc" = Hashtbl.hash (String.copy "abc"))
    ^ " " ^ string_of_bool (Hashtbl.hash_param 10 100 [1; 2] = Hashtbl.hash [1; 2]))
