let f ~x ~y:z ?o ?(p = 1) ?q:(r = 2) ?s:t ?s:_ ~(u : int) ?(v : int option) l:w = x
let g = fun ~x ?y ?(z : int = 3) (a, b) -> x
let _ = f ~x ~y:1 ?o ?p:None ~z:(a + b) x
let h : x:int -> ?y:int -> int -> int = fun ~x ?y z -> z
let k (type_ : int) : int = 1
let m x : int :> float = x
let n = function x when x > 0 -> x | _ -> 0
let p = fun x y when y -> x
