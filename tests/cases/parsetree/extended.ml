let g = generic 1 | 2.0
let h = generic | : int => 1 | : float => 2.0 | "s"
generic val p : {'a, 'b < int -> int} => 'a -> 'b = fun x -> x
generic val q : [| int -> int | float -> float |] = prim
generic val r : [| int |] as 'x = prim
let _ = [: int -> int :], [: _ :]
let f = function [: int :] -> 1 | [: _ :] -> 0
let _ = typedecl M.t, typedecl (+)
let _ = [/a\/b/im], [/x/]
let _ = assert exception (f x)
type t = ^x
