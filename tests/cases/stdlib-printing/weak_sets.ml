(* Weak arrays and weak hash sets; every value stays reachable from [keep],
   so no slot is emptied by the collector. *)
module W = Weak.Make (struct
  type t = string
  let equal = ( = )
  let hash _ = 0
end)

let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Not_found -> print_string "Not_found");
  print_newline ()

let keep = Array.init 5 string_of_int

let slots a =
  let l = ref [] in
  for i = Weak.length a - 1 downto 0 do
    l := (match Weak.get a i with Some s -> s | None -> "-") :: !l
  done;
  String.concat "" !l

let stats t =
  let a, b, c, d, e, f = W.stats t in
  String.concat " " (List.map string_of_int [a; b; c; d; e; f])

let () =
  let a = Weak.create 5 in
  show "length" (fun () -> string_of_int (Weak.length a));
  Array.iteri (fun i s -> Weak.set a i (Some s)) keep;
  Weak.set a 4 None;
  show "slots" (fun () ->
    slots a ^ " " ^ string_of_bool (Weak.check a 0) ^ " " ^ string_of_bool (Weak.check a 4));
  show "blit forwards" (fun () -> Weak.blit a 0 a 1 3; slots a);
  show "blit backwards" (fun () -> Weak.blit a 2 a 0 3; slots a);
  show "fill" (fun () -> Weak.fill a 1 2 None; Weak.fill a 5 0 None; slots a);
  show "fill past the end" (fun () -> Weak.fill a 5 1 None; slots a);
  show "blit past the end" (fun () -> Weak.blit a 0 a 3 3; slots a);
  let t = W.create 0 in
  show "create 0" (fun () -> stats t);
  show "create 100" (fun () -> stats (W.create 100));
  W.add t keep.(0);
  show "one element" (fun () -> stats t);
  W.add t keep.(1);
  W.add t keep.(2);
  W.add t keep.(3);
  show "four elements" (fun () -> stats t);
  show "merge" (fun () ->
    let copy = String.copy keep.(2) in
    string_of_bool (W.merge t copy == keep.(2)) ^ " " ^ string_of_int (W.count t));
  show "merge new" (fun () ->
    string_of_bool (W.merge t keep.(4) == keep.(4)) ^ " " ^ string_of_int (W.count t));
  show "find" (fun () -> W.find t "3");
  show "find absent" (fun () -> W.find t "9");
  show "mem" (fun () -> string_of_bool (W.mem t "1") ^ " " ^ string_of_bool (W.mem t "9"));
  show "find_all" (fun () ->
    W.add t keep.(1);
    String.concat "," (W.find_all t "1"));
  show "remove" (fun () ->
    W.remove t "1";
    string_of_int (W.count t) ^ " " ^ string_of_bool (W.mem t "1"));
  show "fold" (fun () -> W.fold (fun s acc -> acc ^ s) t "");
  show "clear" (fun () -> W.clear t; stats t);
  show "keep" (fun () -> String.concat "" (Array.to_list keep))
