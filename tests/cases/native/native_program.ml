(* A native program: minor collections through the frame tables, a raise
   caught in compiled code, and a stack overflow caught; exits with 42. *)
external exit : int -> 'a = "dovo_sys_exit"
external ( + ) : int -> int -> int = "%addint"
external ( < ) : int -> int -> bool = "%ltint"
external ( = ) : int -> int -> bool = "%eq"
external raise : exn -> 'a = "%raise"
exception Found of int
let rec build n acc = if n < 1 then acc else build (n + -1) (n :: acc)
let rec length l acc = match l with [] -> acc | _ :: t -> length t (acc + 1)
let rec deep n = if n < 1 then 0 else 1 + deep (n + -1)
let () =
  let l = build 200000 [] in
  let n = try raise (Found (length l 0)) with Found k -> k in
  let s = try deep 100000000 with Stack_overflow -> 7 in
  exit (if n = 200000 then 40 + (if s = 7 then 2 else 0) else 1)
