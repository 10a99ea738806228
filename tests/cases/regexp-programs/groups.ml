(* Match results built from literals with groups, named groups and nested
   groups, read through every method. *)

(* What a matcher does with a match: the literal's result builder applied
   to its analysis and to the texts of the groups. *)
let build (r : 'a Regexp.t) (groups : string array) : 'a =
  (Obj.magic r.Regexp.result : Regexp.typ -> string array -> 'a) r.Regexp.typ groups

let pairs l = String.concat "; " (List.map (fun (n, k) -> Printf.sprintf "%s, %d" n k) l)
let ints l = String.concat "; " (List.map string_of_int l)

let describe r =
  let t = r.Regexp.typ in
  Printf.printf "%s: %d groups, named [%s], callouts [%s], named callouts [%s]\n" r.Regexp.string
    t.Regexp.num_of_groups (pairs t.Regexp.named_groups) (ints t.Regexp.callouts)
    (pairs t.Regexp.named_callouts)

let guard name f =
  try print_endline (name ^ " = " ^ f ()) with
  | Invalid_argument s -> print_endline (name ^ ": Invalid_argument " ^ s)
  | Not_found -> print_endline (name ^ ": Not_found")

let () =
  let r = [/(\d+)-(?P<month>\d\d)-(?P<day>\d\d)/] in
  describe r;
  let m = build r [| "2026-12-28"; "2026"; "12"; "28" |] in
  Printf.printf "_1 %s, _2 %s, _3 %s, month %s, day %s\n" m#_1 m#_2 m#_3 m#month m#day;
  guard "_group 0" (fun () -> m#_group 0);
  guard "_group 3" (fun () -> m#_group 3);
  guard "_group 4" (fun () -> m#_group 4);
  guard "_group -1" (fun () -> m#_group (-1));
  guard "_groups" (fun () -> String.concat "|" (Array.to_list m#_groups));
  guard "_named_group day" (fun () -> m#_named_group "day");
  guard "_named_group year" (fun () -> m#_named_group "year");
  guard "_named_groups" (fun () ->
    String.concat "; " (List.map (fun (n, s) -> n ^ "=" ^ s) m#_named_groups))

(* Groups are numbered by their opening parentheses, the outer one first. *)
let () =
  let r = [/((a)(?P<inner>b))c/] in
  describe r;
  let m = build r [| "abc"; "ab"; "a"; "b" |] in
  Printf.printf "_1 %s, _2 %s, _3 %s, inner %s\n" m#_1 m#_2 m#_3 m#inner

(* No group: the inherited methods only. *)
let () =
  let r = [/a*b|[[:digit:]]+/] in
  describe r;
  let m = build r [| "aab" |] in
  guard "_group 0" (fun () -> m#_group 0);
  guard "_group 1" (fun () -> m#_group 1);
  Printf.printf "%d named groups\n" (List.length m#_named_groups)

(* A literal inside a function is one value per evaluation, of one type. *)
let date s = [/(?P<y>\d{4})/], s
let () =
  let r, s = date "1999" in
  print_endline ((build r [| s; s |])#y)

(* Group texts from a short array: a per-group method does not read past
   it, and the named groups are taken when the result is built. *)
let () =
  let r = [/(a)(b)/] in
  let m = build r [| "ab"; "a" |] in
  guard "_1" (fun () -> m#_1);
  guard "_2" (fun () -> m#_2);
  guard "named" (fun () -> (build [/(?P<x>a)/] [| "a" |])#x)
