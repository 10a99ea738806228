(* Array, float-array and string accesses that the interpreter runs inline:
   bounds errors raise as the C primitives do, and the results are the same. *)
let a = [| 1; 2; 3 |]
let f = [| 1.5; 2.5 |]
let s = "abc"
let b = String.make 3 (String.get "x" 0)
let try_ name g = try ignore (g ()); print_endline (name ^ ": no error") with Invalid_argument m -> print_endline (name ^ ": " ^ m)
let () =
  try_ "get" (fun () -> a.(3));
  try_ "get neg" (fun () -> a.(-1));
  try_ "set" (fun () -> a.(3) <- 0);
  try_ "fget" (fun () -> f.(2));
  try_ "fset" (fun () -> f.(2) <- 0.0);
  try_ "sget" (fun () -> s.[3]);
  try_ "bset" (fun () -> String.set b 3 (String.get "y" 0));
  a.(1) <- 7; f.(1) <- f.(0) *. 2.0 +. 1.0 -. 0.25 /. 2.0;
  Printf.printf "%d %g %c %d %b %b\n" a.(1) f.(1) s.[2] (String.length s) (f.(0) < f.(1)) (f.(0) = 1.5);
  let g = Array.make 2 [] in g.(0) <- [1]; Printf.printf "%d\n" (List.length g.(0));
  print_endline (string_of_float (-. f.(0) +. float_of_int 3))
let () =
  let s1 = "abcd" and s2 = String.make 4 (String.get "a" 0) in
  String.set s2 1 (String.get "b" 0); String.set s2 2 (String.get "c" 0); String.set s2 3 (String.get "d" 0);
  Printf.printf "%b %b %b %b %d %d %d\n" (s1 = s2) (s1 <> s2) (s1 = "abc") ("" = "") (compare 3 5) (compare 5 3) (compare min_int max_int)
type body = { mutable x : float; mutable y : float; w : float }
let () =
  let b = { x = 1.0; y = 2.0; w = 0.5 } and c = { x = 3.0; y = 4.0; w = 0.25 } in
  let k = 3.0 in
  b.x <- b.x +. k *. c.w; b.y <- b.y -. k; c.x <- c.x *. b.w; c.y <- c.y /. k;
  b.y <- k +. c.y; c.x <- k -. b.x *. 2.0;
  Printf.printf "%g %g %g %g\n" b.x b.y c.x c.y
let () =
  let cmp x y = compare x y and eq x y = x = y and lt x y = x < y and ge x y = x >= y in
  Printf.printf "%d %d %d %d %b %b %b %b %b\n" (cmp 1 2) (cmp 2 2) (cmp "b" "a") (cmp (Some 1) None)
    (eq 3 3) (eq [1] [1]) (lt 5 (-5)) (lt "a" "b") (ge None (Some 0))
