(* Sorting records: an array of generated records ordered by score (highest
   first), then name, then id. *)
type player = { id : int; name : string; score : int }

let syllables = [| "ka"; "to"; "ri"; "mu"; "sen"; "la"; "po"; "vi";
                   "dor"; "an"; "el"; "qu"; "is"; "ba"; "ne"; "th" |]

let seed = ref 7
let random () = seed := (!seed * 1366 + 150889) mod 714025; !seed

let make_player i =
  let first = syllables.(random () mod 16) in
  let name = first ^ syllables.(random () mod 16) in
  { id = i; name = name; score = random () mod 1000 }

let by_rank a b =
  if a.score <> b.score then compare b.score a.score
  else if a.name <> b.name then compare a.name b.name
  else compare a.id b.id

let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 1000000 in
  let players = Array.init n make_player in
  Array.sort by_rank players;
  let show p = Printf.printf "%d %s %d\n" p.id p.name p.score in
  for i = 0 to min 4 (n - 1) do show players.(i) done;
  show players.(n - 1);
  let h = Array.fold_left (fun h p -> (h * 31 + p.id) mod 1000003) 0 players in
  Printf.printf "checksum %d\n" h
