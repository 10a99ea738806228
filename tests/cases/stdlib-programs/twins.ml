(* A table of calls run through the library and, by stdlib/twins, through
   the compilers' C++ twins of it: both print these lines, and both are
   checked against twins.ml.stdout. Keep the two tables in step. *)

let line s = print_string s; print_newline ()

let hex s =
  let digits = "0123456789abcdef" in
  let r = String.create (2 * String.length s) in
  for i = 0 to String.length s - 1 do
    let c = Char.code s.[i] in
    r.[2 * i] <- digits.[c lsr 4];
    r.[2 * i + 1] <- digits.[c land 15]
  done;
  r

let ints l = String.concat " " (List.map string_of_int l)

(* The generator of the sort data: the same sequence in both tables. *)
let random_data n =
  let seed = ref 12345 in
  Array.init n (fun i ->
    seed := (!seed * 1103 + 12347) mod 65536;
    (!seed mod 10, i))

let escaping () =
  for row = 0 to 15 do
    let cells = ref [] in
    for c = 15 downto 0 do
      cells := Char.escaped (Char.chr (row * 16 + c)) :: !cells
    done;
    line ("Char.escaped " ^ string_of_int (row * 16) ^ ": " ^ String.concat " " !cells)
  done;
  let all = String.create 256 in
  for i = 0 to 255 do all.[i] <- Char.chr i done;
  line ("String.escaped all: " ^ String.escaped all);
  List.iter (fun s -> line ("String.escaped: " ^ String.escaped s))
    [""; "plain"; "a\"b"; "it's"; "tab\there"]

let hashing () =
  let keys h = Hashtbl.fold (fun k d acc -> (string_of_int k ^ "=" ^ string_of_int d) :: acc) h [] in
  let h = Hashtbl.create 1 in
  for k = 0 to 49 do Hashtbl.add h (k * 7 mod 50) k done;
  Hashtbl.remove h 3;
  Hashtbl.remove h 10;
  Hashtbl.replace h 20 100;
  Hashtbl.add h 5 200;
  line ("ints from 1: " ^ String.concat " " (List.rev (keys h)));
  let h = Hashtbl.create 16 in
  List.iter (fun k -> Hashtbl.add h k (k * 3)) [-1; -1000; max_int; min_int; 0; 1; 1 lsl 29; 77];
  line ("ints from 16: " ^ String.concat " " (List.rev (keys h)));
  let h = Hashtbl.create 16 in
  for k = 0 to 40 do Hashtbl.add h ("k" ^ string_of_int k) k done;
  Hashtbl.add h "" (-1);
  let order = Hashtbl.fold (fun k _ acc -> k :: acc) h [] in
  line ("strings from 16: " ^ String.concat " " (List.rev order));
  let h = Hashtbl.create 4 in
  for k = 0 to 20 do Hashtbl.add h (k, string_of_int (k * k)) k done;
  let order = Hashtbl.fold (fun (a, b) _ acc -> (string_of_int a ^ "," ^ b) :: acc) h [] in
  line ("pairs from 4: " ^ String.concat " " (List.rev order));
  let module S = Hashtbl.Make (struct
    type t = string
    let equal = ( = )
    let hash s = String.length s * 31 - 100
  end) in
  let h = S.create 2 in
  List.iter (fun k -> S.add h k (String.length k)) ["a"; "bb"; "ccc"; "dddd"; "e"; "ff"; "long key"];
  S.remove h "e";
  let order = S.fold (fun k _ acc -> k :: acc) h [] in
  line ("functor from 2: " ^ String.concat " " (List.rev order));
  line ("hash: " ^ ints [Hashtbl.hash 0; Hashtbl.hash 1; Hashtbl.hash (-1); Hashtbl.hash "";
                         Hashtbl.hash "abc"; Hashtbl.hash (1, "x")])

let sorting () =
  let data = random_data 200 in
  let key (k, _) (k', _) = compare k k' in
  let index (_, i) = i in
  let l = List.stable_sort key (Array.to_list data) in
  line ("List.stable_sort: " ^ ints (List.map index l));
  line ("List.sort: " ^ ints (List.map index (List.sort key (Array.to_list data))));
  let a = Array.copy data in
  Array.stable_sort key a;
  line ("Array.stable_sort: " ^ ints (Array.to_list (Array.map index a)));
  let a = Array.copy data in
  Array.sort key a;
  line ("Array.sort keys: " ^ ints (Array.to_list (Array.map fst a)));
  line ("Sort.list: "
        ^ ints (List.map index (Sort.list (fun (k, _) (k', _) -> k <= k') (Array.to_list data))))

let digests () =
  List.iter
    (fun s -> line ("Digest " ^ string_of_int (String.length s) ^ ": " ^ Digest.to_hex (Digest.string s)))
    [""; "a"; "abc"; "message digest"; String.make 1000 'x']

type variant = A | B of int | C of int * int

let marshalling () =
  let show name v = line ("Marshal " ^ name ^ ": " ^ hex (Marshal.to_string v [])) in
  List.iter (fun n -> show (string_of_int n) n)
    [0; 1; -1; 63; 64; 127; 128; 32767; 32768; -32769; max_int; min_int];
  List.iter (fun s -> show ("string " ^ string_of_int (String.length s)) s)
    [""; "abc"; String.make 31 'x'; String.make 32 'y'; String.make 300 'z'];
  show "float" 1.5;
  show "float array" [|1.0; 2.0|];
  show "list" [1; 2; 3];
  show "tuple" (1, "s", (2, 3));
  let s = "shared" in
  show "shared" (s, s);
  line ("Marshal unshared: " ^ hex (Marshal.to_string (s, s) [Marshal.No_sharing]));
  show "option" (Some 5, (None : int option));
  show "int32" 5l;
  show "int64" (-5L);
  show "nativeint" 5n;
  show "variant" [A; B 1; C (2, 3)]

let stack () =
  let s = Stack.create () in
  List.iter (fun x -> Stack.push x s) [1; 2; 3];
  let a = Stack.pop s in
  let b = Stack.pop s in
  let c = Stack.pop s in
  let e = (try ignore (Stack.pop s); "none" with Stack.Empty -> "Stack.Empty") in
  line ("Stack: " ^ ints [a; b; c] ^ " " ^ e)

(* The messages of failed calls (Invalid_argument or Failure alike). *)
let errors () =
  let show name f =
    line ("error " ^ name ^ ": " ^ (try ignore (f ()); "none" with Invalid_argument m | Failure m -> m))
  in
  let v = Marshal.to_string 42 [] and w = Marshal.to_string "a longer string value" [] in
  show "Digest.substring" (fun () -> Digest.substring "abc" 2 2);
  show "Digest.to_hex" (fun () -> Digest.to_hex "short");
  show "Marshal.data_size short" (fun () -> Marshal.data_size "short" 0);
  show "Marshal.data_size magic" (fun () -> Marshal.data_size (String.make 20 'x') 0);
  show "Marshal.from_string offset" (fun () -> (Marshal.from_string v (String.length v - 19) : int));
  show "Marshal.from_string cut" (fun () ->
    (Marshal.from_string (String.sub w 0 (String.length w - 2)) 0 : string))

let () =
  escaping ();
  hashing ();
  sorting ();
  digests ();
  marshalling ();
  errors ();
  stack ()
