(* Word frequencies: a generated text split into words, counted in a hash
   table, the most frequent printed. *)
let syllables = [| "ka"; "to"; "ri"; "mu"; "sen"; "la"; "po"; "vi";
                   "dor"; "an"; "el"; "qu"; "is"; "ba"; "ne"; "th" |]

let seed = ref 42
let random () = seed := (!seed * 1366 + 150889) mod 714025; !seed

let generate n =
  let b = Buffer.create (n * 6) in
  for i = 1 to n do
    for _s = 0 to random () mod 3 do
      Buffer.add_string b syllables.(random () mod 16)
    done;
    Buffer.add_char b (if i mod 12 = 0 then '\n' else ' ')
  done;
  Buffer.contents b

let count_words text =
  let counts = Hashtbl.create 1024 in
  let add w =
    match (try Some (Hashtbl.find counts w) with Not_found -> None) with
    | Some c -> incr c
    | None -> Hashtbl.add counts w (ref 1)
  in
  let n = String.length text in
  let start = ref 0 in
  for i = 0 to n do
    if i = n || text.[i] = ' ' || text.[i] = '\n' then begin
      if i > !start then add (String.sub text !start (i - !start));
      start := i + 1
    end
  done;
  counts

let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 300000 in
  let counts = count_words (generate n) in
  let entries = Hashtbl.fold (fun w c acc -> (w, !c) :: acc) counts [] in
  let by_frequency (w1, c1) (w2, c2) = if c1 <> c2 then compare c2 c1 else compare w1 w2 in
  let sorted = List.sort by_frequency entries in
  Printf.printf "%d words, %d distinct\n" n (List.length sorted);
  let rec print_top k = function
    | (w, c) :: rest when k > 0 -> Printf.printf "%-10s %d\n" w c; print_top (k - 1) rest
    | _ -> ()
  in
  print_top 10 sorted
