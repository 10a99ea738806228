module type S = sig val x : int end
module F (X : S) = struct let y = X.x end
module A = struct let x = 1 let z = 2 end
module B = F (A)
module C = (A : S)
include A
exception E of int
exception E2 = E
