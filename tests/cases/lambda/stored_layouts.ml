(* f is an external exported as a value: its field is built from the
   primitive. M is exported through a coercion: later items read it through
   its local binding. The include's components are stored one by one. *)
external f : int -> int = "%succint"
module M = struct let v = 1 let w = 2 end
let after_m = M.w
module I = struct let z = 3 end
include I
exception E of int
exception E2 = E
let last = (z, after_m)
