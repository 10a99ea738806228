(* Polymorphic comparisons of immediates (answered inline natively) and of
   blocks (answered by the runtime), mixed, at the extremes of int, with
   arguments that have effects, and on values that cannot be compared. *)
let cmp x y = compare x y
let eq x y = x = y
let ne x y = x <> y
let lt x y = x < y
let le x y = x <= y
let gt x y = x > y
let ge x y = x >= y

let show name l =
  print_string name;
  List.iter (fun (x, y) ->
      Printf.printf " %d%b%b%b%b%b%b" (cmp x y) (eq x y) (ne x y) (lt x y) (le x y) (gt x y) (ge x y)) l;
  print_newline ()

let () =
  show "ints" [ (1, 2); (2, 1); (3, 3); (-5, 5); (max_int, min_int); (min_int, max_int); (0, -1) ];
  show "chars" [ ('a', 'b'); ('z', 'a'); ('q', 'q') ];
  show "options" [ (None, Some 1); (Some 1, None); (None, None); (Some 2, Some 2); (Some 3, Some 1) ];
  show "lists" [ ([], [ 1 ]); ([ 1; 2 ], [ 1; 2 ]); ([ 2 ], [ 1; 5 ]) ];
  show "variants" [ (`A, `B 1); (`B 1, `A); (`A, `A); (`B 2, `B 1) ];
  let n = ref 0 in
  let next () = incr n; !n in
  let r = compare (next ()) (next ()) in
  Printf.printf "arguments: %d after %d calls\n" r !n;
  let x = ref 1 in
  Printf.printf "assigned: %d\n" (compare !x (x := 5; 3));
  (try ignore (compare (fun x -> x) (fun x -> x + 1)) with Invalid_argument s -> print_endline s);
  Printf.printf "nan: %b %d\n" (eq nan nan) (cmp nan nan)
