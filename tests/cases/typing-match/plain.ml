(* Matchings whose heads are variables, integer constants, constructors or
   tags with irrefutable arguments, beside the same shapes with a duplicate,
   a guard, a missing head, a refutable argument or a type of many
   constructors: the warnings and the inferred types do not depend on the
   shape. *)
type t = A | B of int | C of int * (int * int)
type big = K0 | K1 | K2 | K3 | K4 | K5 | K6 | K7 | K8 | K9 | K10 | K11 | K12 | K13 | K14 | K15 | K16 | K17 | K18 | K19 | K20 | K21 | K22 | K23 | K24 | K25 | K26 | K27 | K28 | K29 | K30 | K31 | K32 | K33
let c1 = function A -> 0 | B _ -> 1 | C (x, (_, y)) -> x
let c2 = function A -> 0 | B n -> n
let c3 = function A -> 0 | B _ -> 1 | C _ -> 2 | _ -> 3
let c4 = function A -> 0 | B _ -> 1 | A -> 2 | C _ -> 3
let c5 = function A when true -> 0 | A -> 1 | B _ -> 2 | C _ -> 3
let c6 = function A -> 0 | B _ when true -> 1 | C _ -> 2
let c7 = function (A as x) -> x | (B _ as y) -> y | C ((_ as p), _) -> B p
let c8 = function B 1 -> 0 | B _ -> 1 | A -> 2 | C _ -> 3 | B 2 -> 4
let c9 = function x when true -> 0 | A -> 1 | B _ -> 2 | C _ -> 3
let c10 = function Some (a, _) -> a | None -> 0
let c11 = function [] -> 0 | _ :: _ -> 1 | _ -> 2
let k1 = function K0 -> 0 | K1 -> 1 | K2 -> 2 | K3 -> 3 | K4 -> 4 | K5 -> 5 | K6 -> 6 | K7 -> 7 | K8 -> 8 | K9 -> 9 | K10 -> 10 | K11 -> 11 | K12 -> 12 | K13 -> 13 | K14 -> 14 | K15 -> 15 | K16 -> 16 | K17 -> 17 | K18 -> 18 | K19 -> 19 | K20 -> 20 | K21 -> 21 | K22 -> 22 | K23 -> 23 | K24 -> 24 | K25 -> 25 | K26 -> 26 | K27 -> 27 | K28 -> 28 | K29 -> 29 | K30 -> 30 | K31 -> 31 | K32 -> 32 | K33 -> 33
let k2 = function K33 -> 0 | K0 -> 1 | K33 -> 2
let k3 = function K33 -> 0 | K0 -> 1
let n1 = function 0 -> 0 | 1 -> 1 | 0 -> 2 | _ -> 3
let n2 = function 0 -> 0 | n -> n | 1 -> 2
let n3 = function 0 when true -> 0 | 0 -> 1 | _ -> 2
let n4 = function 0 -> 0 | 1 -> 1
let v1 = function `A -> 0 | `B n -> n | _ -> 2
let v2 (x : [ `A | `B ]) = match x with `A -> 0 | `B -> 1 | _ -> 2
let v3 = function `A -> 0 | `A -> 1 | _ -> 2
let v4 (x : [ `A | `B ]) = match x with `A when true -> 0 | `B -> 1 | _ -> 2
let v5 = function (`A, `C) -> 0 | _ -> 1
let v6 = function (`A as x) -> x | (`B as y) -> y | _ -> `C
let v7 = function `A -> 0 | `B -> 1
exception E1
exception E2 of int
let e1 x = try x () with E1 -> 0 | E2 _ -> 1 | E1 -> 2
