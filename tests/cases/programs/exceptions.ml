open Io
type 'a ref = { mutable contents : 'a }
external raise : exn -> 'a = "%raise"
external ( + ) : int -> int -> int = "%addint"
external ( > ) : int -> int -> bool = "%gtint"
external ref : 'a -> 'a ref = "%makemutable"
external ( ! ) : 'a ref -> 'a = "%field0"
external ( := ) : 'a ref -> 'a -> unit = "%setfield0"
exception Found of int
exception Pair of string * int
exception Plain
let rec iter f = function [] -> () | x :: l -> f x; iter f l
let find_first p l =
  try iter (fun x -> if p x then raise (Found x)) l; None with Found x -> Some x
let show = function None -> print_line "none" | Some n -> print_int_line n
let classify e =
  try raise e with
  | Found n -> print_string "found "; print_int_line n
  | Pair (s, n) -> print_string s; print_int_line n
  | Plain -> print_line "plain"
let () =
  show (find_first (fun x -> x > 2) [1; 2; 3; 4]);
  show (find_first (fun x -> x > 9) [1; 2; 3; 4]);
  classify (Found 7);
  classify (Pair ("pair ", 8));
  classify Plain;
  (* a handler that does not match lets the exception through *)
  (try (try raise (Found 1) with Plain -> print_line "wrong") with Found n -> print_int_line (n + 100));
  (* re-raise from a handler *)
  (try (try raise (Pair ("again", 2)) with e -> print_line "caught, re-raising"; raise e)
   with Pair (s, _) -> print_line s);
  let depth = ref 0 in
  (try
     let rec dive n = if n > 5 then raise Plain else (depth := n; dive (n + 1)) in
     dive 0
   with Plain -> print_int_line !depth);
  raise (Pair ("uncaught", 42))
