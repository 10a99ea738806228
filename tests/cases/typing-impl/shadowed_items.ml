(* A later value or exception hides an earlier one of the same name, at
   every level; types and modules are never repeated. *)
let a = 1
exception E
let b = "x"
let a = 'c'
exception E of int
module M = struct
  let v = 1
  let w = 2
  let v = true
  exception X
  exception X of string
end
let b = 2.0
let c1 = 1
let c2 = 2
let c3 = 3
let c4 = 4
let c5 = 5
let c6 = 6
let c7 = 7
let c8 = 8
let c9 = 9
let c10 = 10
let c11 = 11
let c12 = 12
let c13 = 13
let c14 = 14
let c15 = 15
let c16 = 16
let c17 = 17
let c18 = 18
let c19 = 19
let c20 = 20
let c21 = 21
let c22 = 22
let c23 = 23
let c24 = 24
let c3 = "three"
let c17 = 'q'
let a = ()
