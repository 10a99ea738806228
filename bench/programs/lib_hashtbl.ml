(* Hashtbl: 1,000,000 integer keys inserted, then looked up, half of the
   lookups missing. *)
let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 1000000 in
  let t = Hashtbl.create 16 in
  for i = 0 to n - 1 do Hashtbl.replace t (i * 2) i done;
  let hits = ref 0 and sum = ref 0 in
  for k = 0 to 2 * n - 1 do
    if Hashtbl.mem t k then begin
      incr hits;
      sum := (!sum + Hashtbl.find t k) mod 1000003
    end
  done;
  Printf.printf "%d keys, %d hits, sum %d\n" (Hashtbl.length t) !hits !sum
