(* Sorting 1,000,000 pseudo-random integers with Array.sort. *)
let seed = ref 11
let random () = seed := (!seed * 1366 + 150889) mod 714025; !seed

let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 1000000 in
  let a = Array.init n (fun _ -> let hi = random () in hi * 1000 + random () mod 1000) in
  Array.sort compare a;
  let h = Array.fold_left (fun h x -> (h * 31 + x) mod 1000003) 0 a in
  Printf.printf "%d %d %d checksum %d\n" a.(0) a.(n / 2) a.(n - 1) h
