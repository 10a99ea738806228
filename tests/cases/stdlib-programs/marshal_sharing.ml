(* Shared and cyclic values survive a round trip through Marshal. *)
type node = { name : string; mutable next : node option }

let () =
  let s = "shared" in
  let pair = (s, s) in
  let (a, b) = (Marshal.from_string (Marshal.to_string pair []) 0 : string * string) in
  Printf.printf "shared: %s %s %b\n" a b (a == b);
  let n = { name = "loop"; next = None } in
  n.next <- Some n;
  let m = (Marshal.from_string (Marshal.to_string n []) 0 : node) in
  (match m.next with
   | Some m' -> Printf.printf "cyclic: %s %b\n" m'.name (m' == m)
   | None -> print_endline "cyclic: lost");
  let l = let rec l = 1 :: 2 :: l in l in
  let l' = (Marshal.from_string (Marshal.to_string l []) 0 : int list) in
  (match l' with
   | x :: y :: rest -> Printf.printf "list: %d %d %b\n" x y (rest == l')
   | _ -> print_endline "list: lost");
  let data = Marshal.to_string [1; 2; 3] [] in
  (try ignore (Marshal.from_string (String.sub data 0 (String.length data - 1)) 0 : int list)
   with Invalid_argument msg -> Printf.printf "truncated: %s\n" msg);
  (try ignore (Marshal.from_string (String.sub data 0 10) 0 : int list)
   with Failure msg | Invalid_argument msg -> Printf.printf "short header: %s\n" msg)
