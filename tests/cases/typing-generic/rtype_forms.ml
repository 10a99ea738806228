(* Run-time type expressions and declarations as values: a ^ reference is a
   value of type Rtype.type_expr, type variables are fresh in each. *)
type t = A | B of int
let a = [: int -> 'a :]
let b = [: ^a list * 'a :]
let c = typedecl t
let d = typedecl int
