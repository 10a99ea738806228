(* Loops, array and string accesses, arithmetic and comparisons on local
   variables: the shapes whose instructions the interpreter runs fused. *)
let sum_up a b = let s = ref 0 in for i = a to b do s := !s + i done; !s
let sum_down a b = let s = ref 0 in for i = a downto b do s := !s + i done; !s

let () =
  Printf.printf "up %d %d %d\n" (sum_up 1 10) (sum_up 5 5) (sum_up 6 5);
  Printf.printf "down %d %d %d\n" (sum_down 10 1) (sum_down 5 5) (sum_down 5 6);
  Printf.printf "edges %d %d\n" (sum_up (max_int - 2) max_int land 0xFFFF)
    (sum_down (min_int + 2) min_int land 0xFFFF)

(* Many live locals push the loop counter and bound beyond the short loads. *)
let many n =
  let a = n + 1 and b = n + 2 and c = n + 3 and d = n + 4 and e = n + 5 in
  let f = n + 6 and g = n + 7 and h = n + 8 and k = n + 9 and l = n + 10 in
  let acc = ref 0 in
  for i = a to l do
    for j = i downto a do acc := !acc + (i * j) - (b - c) + (d land e) - (f lor g) + (h lxor k) done
  done;
  !acc

let () = Printf.printf "many %d\n" (many 3)

let arrays () =
  let a = Array.init 10 (fun i -> i * i) in
  let s = ref 0 in
  for i = 0 to Array.length a - 1 do
    let j = Array.length a - 1 - i in
    s := !s + a.(i) * a.(j) - (if a.(i) < a.(j) then 1 else 0)
  done;
  let f = Array.make 4 1.5 in
  let x = ref 0.0 in
  for i = 0 to 3 do let y = f.(i) in x := !x +. y *. float_of_int i done;
  let str = "fused ops" in
  let c = ref 0 in
  for i = 0 to String.length str - 1 do let i' = i in if str.[i'] > 'f' then incr c done;
  Printf.printf "arrays %d %.2f %d\n" !s !x !c;
  let bad = 10 in
  (try ignore (a.(bad)) with Invalid_argument m -> Printf.printf "caught %s\n" m);
  (try let i = -1 in ignore (str.[i]) with Invalid_argument m -> Printf.printf "caught %s\n" m)

let () = arrays ()

let strings () =
  let words = [| "kato"; "ka"; "katoa"; ""; "kb"; "k\xff"; "k\x01"; "kato"; "longer than eight" ;
                 "longer than eighs" |] in
  Array.iter (fun w1 ->
      Array.iter (fun w2 ->
          let c = compare w1 w2 and sc = String.compare w1 w2 in
          Printf.printf "%d%d%b%b%b%b%b%b%b%b " c sc (w1 = w2) (w1 <> w2) (w1 < w2) (w1 <= w2)
            (w1 > w2) (w1 >= w2) (w1 == w2) (w1 != w2))
        words;
      print_newline ())
    words;
  (* Mixed and structured operands go to the general comparison. *)
  Printf.printf "%d %d %b %b\n" (compare (1, "a") (1, "b")) (compare [ "x" ] [])
    (Some "a" = Some "a") ("a" < "b" && 1 < 2)

let () = strings ()

(* Float operations in a row, each pair of the four, and square roots. *)
let floats () =
  let x = 1.5 and y = -2.25 and z = 0.1 in
  let r = [| x +. y +. z; x +. y -. z; (x +. y) *. z; (x +. y) /. z;
             x -. y +. z; x -. y -. z; (x -. y) *. z; (x -. y) /. z;
             x *. y +. z; x *. y -. z; x *. y *. z; x *. y /. z;
             x /. y +. z; x /. y -. z; x /. y *. z; x /. y /. z;
             sqrt (x *. x +. y *. y); sqrt (-1.0); sqrt 0.0 |] in
  Array.iter (fun f -> Printf.printf "%.17g " f) r;
  (* An accumulator on the stack between two operations. *)
  let s = ref 0.5 in
  for i = 1 to 4 do
    let f = float_of_int i in
    s := !s +. x *. f; s := !s -. y /. f; s := !s *. (z +. f); s := !s /. (f -. z)
  done;
  Printf.printf "%.17g\n" !s

let () = floats ()

(* Hashes of integers and strings, which the interpreter computes itself,
   beside those of other values. *)
let () =
  List.iter (fun k -> Printf.printf "%d " (Hashtbl.hash k)) [ 0; 1; -1; max_int; min_int; 123456 ];
  List.iter (fun k -> Printf.printf "%d " (Hashtbl.hash k))
    [ ""; "a"; "kato"; "longer than eight bytes"; "\xff\x00\x80" ];
  Printf.printf "%d %d %d %d\n" (Hashtbl.hash (1, "a")) (Hashtbl.hash 1.5) (Hashtbl.hash [ 1; 2 ])
    (Hashtbl.hash_param 0 0 "kato")

(* Stores whose operands come from the stack, and the integer operations
   that can raise or shift. *)
let () =
  let a = Array.init 7 (fun i -> i) in
  let i = ref 0 and j = ref 6 in
  while !i < !j do
    let t = a.(!i) in
    a.(!i) <- a.(!j);
    a.(!j) <- t;
    incr i;
    decr j
  done;
  Array.iter (fun x -> Printf.printf "%d" x) a;
  let f = Array.init 5 float_of_int and g = Array.make 5 0.0 in
  for k = 0 to 4 do let x = f.(k) and k' = 4 - k in g.(k') <- x; Array.unsafe_set f k x done;
  Array.iter (fun x -> Printf.printf " %g" x) g;
  (try let k = 5 and x = 1.0 in g.(k) <- x with Invalid_argument m -> Printf.printf " %s" m);
  let s = String.make 5 'a' in
  for k = 0 to 4 do let c = Char.chr (Char.code 'a' + k) in s.[k] <- c done;
  let p = -17 and q = 5 and z = 0 and sh = 3 in
  Printf.printf " %s %d %d %d %d %d\n" s (p / q) (p mod q) (p lsl sh) (p lsr sh) (p asr sh);
  (try Printf.printf "%d\n" (p / z) with Division_by_zero -> print_endline "Division_by_zero");
  (try Printf.printf "%d\n" (p mod z) with Division_by_zero -> print_endline "Division_by_zero");
  (try let k = 7 in a.(k) <- 0 with Invalid_argument m -> print_endline m)

(* Strings made and copied: short and long copies, overlapping copies within
   one string both ways, and a buffer that grows past its first string. *)
let () =
  let s = "0123456789abcdefghijklmnopqrstuvwxyz" in
  let t = String.make 40 '.' in
  String.blit s 0 t 2 5;
  String.blit s 3 t 10 20;
  String.blit s 0 t 39 0;
  print_endline t;
  let u = String.copy s in
  String.blit u 0 u 1 10;
  String.blit u 20 u 18 12;
  print_endline u;
  Printf.printf "%S %S %d %d\n" (String.sub s 5 3) (String.sub s 36 0) (String.length (String.create 0))
    (String.length (String.create 100000));
  let b = Buffer.create 1 in
  for i = 0 to 40 do Buffer.add_string b (string_of_int i); Buffer.add_char b ',' done;
  Buffer.add_substring b s 30 6;
  print_endline (Buffer.contents b);
  (try Buffer.add_substring b s 30 7 with Invalid_argument m -> print_endline m);
  (try ignore (String.create (-1)) with Invalid_argument m -> print_endline m)

(* Float fields: a field with a stack value, then with the next operand, in
   each pair of the four operations; stores into fields of a block that
   lies deep in the stack, beyond the short loads; fields of records held
   in locals. *)
type body = { mutable px : float; mutable vx : float; m : float }
type link = { id : int; name : string; next : int }

let fields () =
  let r = { px = 1.5; vx = -0.75; m = 2.5 } in
  let x = float_of_string "0.3" and y = float_of_string "-1.25" in
  let show f = Printf.printf "%.17g " f in
  show ((x +. r.m) +. y); show ((x +. r.m) -. y); show ((x +. r.m) *. y); show ((x +. r.m) /. y);
  show ((x -. r.m) +. y); show ((x -. r.m) -. y); show ((x -. r.m) *. y); show ((x -. r.m) /. y);
  show ((x *. r.m) +. y); show ((x *. r.m) -. y); show ((x *. r.m) *. y); show ((x *. r.m) /. y);
  show ((x /. r.m) +. y); show ((x /. r.m) -. y); show ((x /. r.m) *. y); show ((x /. r.m) /. y);
  let a = { px = 1.0; vx = 0.5; m = 3.0 } and b = { px = -2.0; vx = 0.25; m = 0.5 } in
  let d1 = 0.1 and d2 = 0.2 and d3 = 0.3 and d4 = 0.4 and d5 = 0.5 and d6 = 0.6 in
  let d7 = 0.7 and d8 = 0.8 in
  for _i = 1 to 3 do
    let dx = a.px -. b.px in
    a.vx <- a.vx -. dx *. b.m *. d1;
    b.vx <- b.vx +. dx *. a.m *. d2;
    a.vx <- a.vx *. (d3 +. b.m);
    b.vx <- b.vx /. (d4 -. a.m);
    a.px <- a.px +. d5 *. a.vx;
    b.px <- b.px -. d6 /. b.vx;
    a.px <- a.px +. (d7 -. d8)
  done;
  Printf.printf "\n%.17g %.17g %.17g %.17g\n" a.px a.vx b.px b.vx;
  let p = { id = 1; name = "p"; next = 2 } and q = { id = 1; name = "q"; next = 3 } in
  let order p q = if p.id <> q.id then compare p.id q.id else if p.name <> q.name then compare p.name q.name else compare p.next q.next in
  Printf.printf "%d %d %d %s%d\n" (order p q) (order q p) (order p p) q.name q.next

let () = fields ()

(* Calls: self-recursive, through the environment and through a module
   field, with all the arguments, with too few (the closure waits for the
   rest) and with too many. *)
let () =
  let rec sum n acc = if n = 0 then acc else n + sum (n - 1) acc in
  let k = int_of_string "3" in
  let add3 a b c = a + b + c + k in
  let part = add3 1 in
  let part2 = part 2 in
  let twice f x = f (f x) in
  let pick b = if b then add3 else fun a b c -> a * b * c in
  Printf.printf "%d %d %d %d %d %d %d\n" (sum 10 0) (part2 3) (part 4 5) (twice (add3 1 1) 0)
    (List.fold_left ( + ) 0 [ 1; 2; 3 ]) (pick true 1 2 3) (pick false 2 3 4)
