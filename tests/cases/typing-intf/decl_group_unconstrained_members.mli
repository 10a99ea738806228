(* Recursive groups whose members name each other without constraints:
   their members are unconstrained and print as declared. *)
type 'a t1 = A1 of 'a u1 and 'b u1 = 'b t1 list
type 'a t2 = 'a list and u2 = int t2
type 'a t3 = < m : 'a u3 > and 'a u3 = [ `A of 'a t3 ]
type t4 = private [> `A of t4 ]
type 'a t5 = 'a u5 and 'a u5 = int
type ('a, 'b) t6 = A6 of ('a, 'a) t6 | B6 of 'b
type 'a t7 = A7 of 'a t7 t7
type 'a t8 = { f8 : 'a t8 option; g8 : 'a } and 'a u8 = 'a t8 list
type 'a t9 = private < m : 'a t9 ; .. >
type t10 = A10 of t11 and t11 = t10 list * int
type 'a t12 = A12 of ('a -> 'a t12 list)
