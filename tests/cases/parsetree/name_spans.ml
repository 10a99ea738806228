(* The spans of bound operator names, of operator tokens and of rules that
   start with an empty symbol. *)
let ( + ) a b = a
let (mod) = 3 and (  *  ) = fun x -> x
let ( ** ) : int -> int = fun x -> x
let ( <+> ) = generic | : int => 1 | 2
let ( or ) a = a
let _ = ! x + ~- y
let _ = -  a + -.  b
let _ = a   or b || c lor d := e && f
type 'a t = int and +'b u = A of 'b
type r = { x : int; mutable y : int }
class c = object method m = 1 end
