(* Repeated accesses to one element: a bound check made again after the
   index, the array or the block's size may have changed must still fail. *)
let attempt name f x =
  try Printf.printf "%s: %d\n" name (f x)
  with Invalid_argument m -> Printf.printf "%s: Invalid_argument %s\n" name m

(* The same element read and written twice in a row. *)
let same_index a = let i = ref 2 in a.(!i) <- a.(!i) + 1; a.(!i)

(* The index assigned between two accesses, in line, in a branch, in a loop. *)
let assigned a = let i = ref 2 in let x = a.(!i) in i := 3; x + a.(!i)

let assigned_in_branch a =
  let i = ref 1 in
  let x = a.(!i) in
  if Array.length a < 100 then i := -1;
  x + a.(!i)

let assigned_in_loop a =
  let i = ref 0 in
  let s = ref a.(!i) in
  while !i < 5 do incr i; s := !s + 1 done;
  !s + a.(!i)

(* Another array under the same name in each call. *)
let get b = let x = b.(1) in x + b.(1)

(* The block shortened by a call between two accesses. *)
let truncated b =
  let x = b.(8) in
  Obj.truncate (Obj.repr b) 4;
  x + b.(8)

let string s = let j = ref 2 in s.[!j] <- 'y'; let c = s.[!j] in j := 3; Char.code c + Char.code s.[!j]

let floats f = let k = ref 1 in f.(!k) <- f.(!k) *. 2.; k := 2; int_of_float f.(!k)

let () =
  attempt "same index" same_index [| 10; 20; 30 |];
  attempt "assigned" assigned [| 10; 20; 30 |];
  attempt "assigned in a branch" assigned_in_branch [| 10; 20; 30 |];
  attempt "assigned in a loop" assigned_in_loop [| 10; 20; 30 |];
  attempt "short array" get [| 1 |];
  attempt "long array" get [| 1; 2 |];
  attempt "truncated" truncated (Array.make 10 7);
  attempt "string" string (String.make 3 'x');
  attempt "floats" floats [| 1.5; 2.5 |]
