(* The heap sort's comparisons: for arrays of every length up to 40 and one
   of 1000 elements with many ties, the number of comparisons, a checksum of
   the pairs compared in order, and the result. A comparison that raises
   leaves the array in the state that the stores made before it leave. *)
let seed = ref 3
let random () = seed := (!seed * 1366 + 150889) mod 714025; !seed

let make n range = Array.init n (fun _ -> random () mod range)

let trace a =
  let calls = ref 0 and sum = ref 0 in
  let cmp x y =
    incr calls;
    sum := (!sum * 31 + x * 7 + y) mod 1000003;
    compare x y
  in
  Array.sort cmp a;
  (!calls, !sum)

let show a = String.concat " " (Array.to_list (Array.map string_of_int a))

let () =
  for n = 0 to 40 do
    let a = make n 50 in
    let calls, sum = trace a in
    Printf.printf "%d: %d comparisons, checksum %d: %s\n" n calls sum (show a)
  done;
  let a = make 1000 30 in
  let calls, sum = trace a in
  Printf.printf "1000: %d comparisons, checksum %d, first %d, last %d\n" calls sum a.(0) a.(999);
  List.iter
    (fun stop ->
      let a = make 30 100 in
      let calls = ref 0 in
      let cmp x y = incr calls; if !calls = stop then raise Exit; compare x y in
      (try Array.sort cmp a with Exit -> ());
      Printf.printf "stopped at %d: %s\n" stop (show a))
    [1; 10; 25; 60; 100];
  let r = [| 1; 2; 3; 4 |] in
  Array.sort (fun x y -> compare y x) r;
  print_endline (show r)
