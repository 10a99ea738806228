external ( + ) : int -> int -> int = "%addint"
external ( - ) : int -> int -> int = "%subint"
external ( = ) : 'a -> 'a -> bool = "%equal"
let rec length = function [] -> 0 | _ :: r -> 1 + length r
(* Mutual recursion. *)
let rec even n = if n = 0 then true else odd (n - 1)
and odd n = if n = 0 then false else even (n - 1)
(* The approximation gives the group its labels before the bodies are
   typed, whatever the order of the bindings. *)
let rec use () = count ~from:1
and count ~from = if from = 0 then 0 else use ()
(* A recursive value that is not a function. *)
let rec ones = 1 :: ones
(* Inside a recursive group a function is monomorphic. *)
let rec mono x = x and use_mono () = mono 1
let poly = let rec id x = x in (id 1, id "one")
