(* List: map and fold over a list of 1,000,000 integers, a few times over. *)
let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 1000000 in
  let rec range i acc = if i < 0 then acc else range (i - 1) (i :: acc) in
  let l = range (n - 1) [] in
  let total = ref 0 in
  for round = 1 to 5 do
    let m = List.map (fun x -> x * 3 + round) l in
    let evens = List.filter (fun x -> x land 1 = 0) m in
    total := List.fold_left (fun acc x -> (acc + x) mod 1000003) !total evens
  done;
  Printf.printf "%d elements, total %d\n" (List.length l) !total
