(* Weak arrays after a collection: a slot whose value is reachable only
   through the array is emptied by a full major collection, a slot whose
   value is still held elsewhere keeps it, and a weak hash set forgets the
   elements nothing else holds. The library has no Gc module yet: the
   collection is the runtime's primitive. *)
external full_major : unit -> unit = "dovo_gc_full_major"

module W = Weak.Make (struct
  type t = string
  let equal = ( = )
  let hash = Hashtbl.hash
end)

let slots a =
  let l = ref [] in
  for i = Weak.length a - 1 downto 0 do
    l := (match Weak.get a i with Some s -> s | None -> "-") :: !l
  done;
  String.concat " " !l

(* Fresh heap strings, never shared with a constant of the program. *)
let fresh i = String.make 3 (Char.chr (Char.code 'a' + i))

let kept = Array.init 3 (fun i -> fresh (2 * i))

(* Values held until the collection below, so that an earlier one (the
   runtime's stress mode collects often) keeps them. *)
let held = ref [||]

let () =
  let a = Weak.create 6 in
  held := Array.init 3 (fun i -> fresh (2 * i + 1));
  for i = 0 to 5 do
    Weak.set a i (Some (if i mod 2 = 0 then kept.(i / 2) else !held.(i / 2)))
  done;
  print_endline ("before: " ^ slots a);
  held := [||];
  full_major ();
  print_endline ("after: " ^ slots a);
  let checks = ref [] in
  for i = 5 downto 0 do checks := string_of_bool (Weak.check a i) :: !checks done;
  print_endline ("check: " ^ String.concat " " !checks);
  (* get_copy of an emptied slot is None too. *)
  print_endline ("get_copy 1: " ^ (match Weak.get_copy a 1 with None -> "None" | Some s -> s));
  let t = W.create 8 in
  Array.iter (W.add t) kept;
  held := Array.init 10 (fun i -> fresh (10 + i));
  Array.iter (W.add t) !held;
  print_endline ("set before: " ^ string_of_int (W.count t));
  held := [||];
  full_major ();
  print_endline ("set after: " ^ string_of_int (W.count t));
  print_endline ("kept found: " ^ String.concat " " (Array.to_list (Array.map (W.find t) kept)));
  print_endline ("gone: " ^ string_of_bool (W.mem t (fresh 10)));
  print_endline ("still held: " ^ String.concat "" (Array.to_list kept))
