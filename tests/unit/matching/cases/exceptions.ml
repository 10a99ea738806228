exception E of int
exception F
external f : int -> int = "f"
let handlers = fun x -> try f x with E 0 -> 1 | E n -> n | F -> 2
let reraise = fun x -> try f x with Not_found -> 0
let catch_all = fun x -> try f x with e -> 3
