(* A generic primitive receives the run-time type of each use: a printer
   of any value, also through a constrained function. *)
type point = { x : int; y : string }
generic val show : {'a} => 'a -> unit = fun t v -> XGprint.eprint t (Obj.repr v)
let () = show 1; show "two"; show [1.5; 2.5]; show { x = 3; y = "p" }
let both x y = show x; show y
let () = both (Some 1) [| 'c' |]
