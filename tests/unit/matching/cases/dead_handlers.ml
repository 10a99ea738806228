(* The or-pattern handler of the fourth clause is unreachable (the second
   clause takes every value that gets past the first): its code, which
   would jump to the exit of the last clause, is not kept. *)
exception E1 of int
external guard : int -> bool = "guard"
type r0 = { mutable r0f0 : (char option) * float; r0f1 : (int * string) option; r0f2 : exn }
let f = fun (x : r0) -> match x with
  | { r0f0 = ((_, _) | _); r0f1 = (Some (_, _)) } -> 0
  | _ -> 1
  | { r0f0 = _; r0f1 = (((Some _) as v0) | ((Some _) as v0)); r0f2 = (E1 2) } when guard 3 -> 3
  | (_ | { r0f0 = (_, _); r0f1 = (_ | _) }) -> 4
(* The handler of the last clause's or-pattern is reached by no raise: it
   would read v0, which is bound only on the paths that were left out. *)
type t0 = C0_0 of char
type t1 = C1_0
let g = fun (x : (t0 * (char * float * float) * t1) * string) -> match x with (a0, a1) -> match (a0, a1) with
  | (((_, _, _) | _), ("a" | "")) -> (0, None)
  | (((C0_0 _), _, _), "") -> (1, None)
  | (((C0_0 _), (_, _, _), C1_0), "ab") -> (2, None)
  | (((C0_0 _), v0, (_ | _)), (("a" as v1) | ("a" as v1))) -> (3, Some (v0, v1))
