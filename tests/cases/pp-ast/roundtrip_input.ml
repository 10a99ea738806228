(* Literals of every kind and a few rarer constructors, for the round trip
   through a marshalled tree. *)
let ints = (0, 0x7fffffff, 1073741824, 12l, -5L, 0xffn, 'a', '\n', '\255', 1.5e-3, "s\tr")
let r = [/a\/b/im]
exception E of int * string
exception F = E
external ext : int -> int = "prim_name" "prim2"
let f ?(x = 1) ~y ?z () = assert false; assert (x > y); lazy (x + y)
let g = function `A -> 1 | `B (x, _) when x > 0 -> x | #t -> 0 | [| _; 'a'..'c' |] -> 2
let o = object (self) val mutable v = 0 method m = v <- 1; {< v = 2 >} end
module rec A : sig type t = private int end = struct type t = int end
and B : sig end = struct end
module type S = sig type t val x : t end with type t = int
class virtual ['a] c (x : 'a) = object inherit [int] d 1 as super method virtual m : int end
let _ = for i = 10 downto 0 do () done; while false do () done; if true then () else ()
