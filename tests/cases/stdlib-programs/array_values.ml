let ints a = "[|" ^ String.concat "; " (Array.to_list (Array.map string_of_int a)) ^ "|]"
let floats a = "[|" ^ String.concat "; " (Array.to_list (Array.map string_of_float a)) ^ "|]"

let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s));
  print_newline ()

let trace = ref []
let seen i = trace := string_of_int i :: !trace
let trace_text () = let t = String.concat " " (List.rev !trace) in trace := []; t

let () =
  show "init 0" (fun () -> ints (Array.init 0 (fun i -> seen i; i)) ^ trace_text ());
  show "init 3" (fun () -> let a = Array.init 3 (fun i -> seen i; i * i) in ints a);
  show "init order" trace_text;
  show "init -1" (fun () -> ints (Array.init (-1) (fun i -> seen i; i)));
  show "init -1 called" trace_text;
  let a = [|1; 2; 3; 4; 5|] in
  show "sub 0 0" (fun () -> ints (Array.sub a 0 0));
  show "sub end 0" (fun () -> ints (Array.sub a 5 0));
  show "sub 1 len" (fun () -> ints (Array.sub a 1 5));
  show "sub 1 3" (fun () -> ints (Array.sub a 1 3));
  show "fill" (fun () -> let b = Array.copy a in Array.fill b 1 2 0; ints b);
  show "fill bad" (fun () -> Array.fill a 4 2 0; "");
  show "blit up" (fun () -> let b = Array.copy a in Array.blit b 0 b 1 4; ints b);
  show "blit down" (fun () -> let b = Array.copy a in Array.blit b 1 b 0 4; ints b);
  show "blit bad" (fun () -> Array.blit a 0 a 1 5; "");
  show "blit negative" (fun () -> Array.blit a 0 a 0 (-1); "");
  show "append" (fun () -> ints (Array.append [|1|] [|2; 3|]));
  show "append floats" (fun () -> floats (Array.append [||] [|1.5; 2.5|]));
  show "concat" (fun () -> ints (Array.concat [[||]; [|1; 2|]; [||]; [|3|]]));
  show "concat empties" (fun () -> ints (Array.concat [[||]; [||]]));
  show "of_list" (fun () -> ints (Array.of_list [7; 8; 9]));
  show "to_list" (fun () -> String.concat "," (List.map string_of_int (Array.to_list a)));
  show "mapi" (fun () -> ints (Array.mapi (fun i x -> i * x) a));
  show "fold_left" (fun () -> string_of_int (Array.fold_left (fun acc x -> acc * 10 + x) 0 a));
  show "fold_right" (fun () -> string_of_int (Array.fold_right (fun x acc -> acc * 10 + x) a 0));
  show "iteri" (fun () -> Array.iteri (fun i _ -> seen i) a; trace_text ());
  show "make_matrix" (fun () ->
    let m = Array.make_matrix 2 3 0 in
    m.(0).(1) <- 7;
    ints m.(0) ^ " " ^ ints m.(1));
  show "make -1" (fun () -> ints (Array.make (-1) 0));
  show "sort reverse" (fun () ->
    let b = [|1; 2; 3; 4|] in Array.sort (fun x y -> compare y x) b; ints b);
  show "sort" (fun () ->
    let b = [|5; 3; 9; 1; 4; 1; 8; 2; 7; 6; 0; 3|] in Array.sort compare b; ints b);
  show "sort floats" (fun () ->
    let b = [|2.5; -1.0; 3.25; 0.0; 1.0|] in Array.sort compare b; floats b);
  show "sort one" (fun () ->
    let b = [|1|] in Array.sort (fun _ _ -> seen 0; 0) b; ints b ^ trace_text ());
  show "sort empty" (fun () -> let b = [||] in Array.sort compare b; ints b);
  let keyed = [|(2, 0); (1, 1); (2, 2); (1, 3); (0, 4); (2, 5); (1, 6); (0, 7); (1, 8)|] in
  show "stable_sort" (fun () ->
    let b = Array.copy keyed in
    Array.stable_sort (fun (x, _) (y, _) -> compare x y) b;
    ints (Array.map snd b));
  show "stable_sort equal" (fun () ->
    let b = Array.copy keyed in
    Array.stable_sort (fun _ _ -> 0) b;
    ints (Array.map snd b));
  show "stable_sort 5 and 6" (fun () ->
    let b = [|5; 4; 3; 2; 1|] and c = [|6; 5; 4; 3; 2; 1|] in
    Array.stable_sort compare b;
    Array.fast_sort compare c;
    ints b ^ " " ^ ints c);
  show "stable_sort floats" (fun () ->
    let b = Array.init 20 (fun i -> float ((i * 7) mod 20) /. 2.0) in
    Array.stable_sort compare b;
    floats b);
  show "sort 1000" (fun () ->
    let b = Array.init 1000 (fun i -> (i * 7919) mod 1000) in
    let c = Array.copy b in
    Array.sort compare b;
    Array.stable_sort compare c;
    let ok = ref true in
    Array.iteri (fun i x -> if x <> i || c.(i) <> i then ok := false) b;
    string_of_bool !ok)
