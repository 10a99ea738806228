module type S = sig type t end
module F (X : S) = struct type u = X.t * X.t end
module A = struct type t = int end
module B = F(A)
type b = B.u
module G (X : S) (Y : S) = struct type p = X.t * Y.t end
module C = G(A)(A)
