let ints l = "[" ^ String.concat "; " (List.map string_of_int l) ^ "]"

let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s)
   | Not_found -> print_string "Not_found");
  print_newline ()

let trace = ref []
let seen x = trace := x :: !trace
let trace_text () = let t = ints (List.rev !trace) in trace := []; t

let () =
  show "hd []" (fun () -> string_of_int (List.hd []));
  show "tl []" (fun () -> ints (List.tl []));
  show "nth -1" (fun () -> string_of_int (List.nth [] (-1)));
  show "nth [1; 2] 2" (fun () -> string_of_int (List.nth [1; 2] 2));
  show "nth [1; 2] 1" (fun () -> string_of_int (List.nth [1; 2] 1));
  show "length" (fun () -> string_of_int (List.length [1; 2; 3]));
  show "rev" (fun () -> ints (List.rev [1; 2; 3]));
  show "flatten" (fun () -> ints (List.flatten [[1]; []; [2; 3]]));
  show "map order" (fun () -> ignore (List.map (fun x -> seen x; x) [1; 2; 3]); trace_text ());
  show "rev_map" (fun () ->
    let r = List.rev_map (fun x -> seen x; x * 10) [1; 2; 3] in
    let t = trace_text () in
    ints r ^ t);
  show "fold_right order" (fun () ->
    ignore (List.fold_right (fun x a -> seen x; a) [1; 2; 3] ()); trace_text ());
  show "fold_left" (fun () -> string_of_int (List.fold_left (fun a x -> a * 10 + x) 0 [1; 2; 3]));
  show "iter2 mismatch" (fun () -> List.iter2 (fun a _ -> seen a) [1; 2] [1]; "");
  show "seen by iter2" trace_text;
  show "map2 mismatch" (fun () -> ints (List.map2 (fun a _ -> seen a; a) [1; 2] [1; 2; 3]));
  show "seen by map2" trace_text;
  show "rev_map2 mismatch" (fun () -> ints (List.rev_map2 (fun a _ -> a) [1] []));
  show "fold_left2 mismatch" (fun () -> string_of_int (List.fold_left2 (fun a _ _ -> a) 0 [1] []));
  show "fold_right2 mismatch" (fun () ->
    string_of_int (List.fold_right2 (fun a _ x -> seen a; x) [1; 2] [1; 2; 3] 0));
  show "seen by fold_right2" trace_text;
  show "for_all2 first pair fails" (fun () ->
    string_of_bool (List.for_all2 (fun _ _ -> false) [1; 2] [1]));
  show "for_all2 mismatch" (fun () -> string_of_bool (List.for_all2 (fun _ _ -> true) [1; 2] [1]));
  show "exists2 mismatch" (fun () -> string_of_bool (List.exists2 (fun _ _ -> false) [1] [1; 2]));
  show "combine mismatch" (fun () -> string_of_int (List.length (List.combine [1] [])));
  show "mem nan" (fun () -> string_of_bool (List.mem nan [1.0; nan]));
  show "mem 2.0" (fun () -> string_of_bool (List.mem 2.0 [1.0; 2.0]));
  let a = "a" in
  show "memq" (fun () -> string_of_bool (List.memq a [a]));
  show "memq copy" (fun () -> string_of_bool (List.memq (String.copy a) [a]));
  show "find" (fun () -> string_of_int (List.find (fun x -> x > 1) [1; 2; 3]));
  show "find none" (fun () -> string_of_int (List.find (fun x -> x > 5) [1; 2; 3]));
  show "filter" (fun () -> ints (List.filter (fun x -> x mod 2 = 1) [1; 2; 3; 4; 5]));
  show "partition" (fun () ->
    let (a, b) = List.partition (fun x -> x > 2) [3; 1; 4; 1; 5] in ints a ^ " " ^ ints b);
  show "assoc" (fun () -> List.assoc 2 [(1, "a"); (2, "b"); (2, "c")]);
  show "assoc none" (fun () -> List.assoc 3 [(1, "a")]);
  show "assq none" (fun () -> List.assq (String.copy a) [(a, "a")]);
  show "mem_assoc" (fun () -> string_of_bool (List.mem_assoc 1 [(1, ())]));
  show "remove_assoc" (fun () ->
    String.concat "; " (List.map snd (List.remove_assoc 1 [(1, "a"); (1, "b")])));
  show "split []" (fun () -> let (a, b) = List.split [] in ints a ^ ints b);
  show "split" (fun () -> let (a, b) = List.split [(1, 2); (3, 4)] in ints a ^ ints b);
  show "sort" (fun () -> ints (List.sort compare [3; 1; 2]));
  show "sort calls" (fun () ->
    let n = ref 0 in
    ignore (List.sort (fun a b -> incr n; compare a b) [3; 1; 2]);
    string_of_int !n);
  let pairs = [(2, "a"); (1, "b"); (2, "c"); (1, "d"); (0, "e"); (2, "f"); (1, "g")] in
  show "stable_sort" (fun () ->
    String.concat " "
      (List.map snd (List.stable_sort (fun (a, _) (b, _) -> compare a b) pairs)));
  show "stable_sort all equal" (fun () ->
    String.concat " " (List.map snd (List.stable_sort (fun _ _ -> 0) pairs)));
  let one = [5] in
  show "sort one is itself" (fun () -> string_of_bool (List.sort compare one == one));
  let rec range i n = if i >= n then [] else i :: range (i + 1) n in
  let big = List.rev_append (range 0 100000) [] in
  show "sort 100000" (fun () ->
    let s = List.sort compare big in
    string_of_int (List.hd s) ^ " " ^ string_of_int (List.nth s 99999)
    ^ " " ^ string_of_int (List.length s));
  show "fast_sort descending" (fun () -> ints (List.fast_sort (fun a b -> compare b a) [1; 5; 2; 4; 3]));
  show "merge" (fun () ->
    String.concat " "
      (List.map snd (List.merge (fun (a, _) (b, _) -> compare a b)
                       [(1, "x1"); (3, "x3")] [(1, "y1"); (2, "y2")])));
  show "merge with []" (fun () -> string_of_bool (List.merge compare one [] == one))
