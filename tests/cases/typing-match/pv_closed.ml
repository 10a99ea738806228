(* The cases close the row of their patterns before it meets the
   argument's type. *)
let p (x : [ `A | `B | `C ]) = match x with `A -> 0
