module type S = sig type t end
module G (X : S) (Y : S) = struct type p = X.t * Y.t end
module A = struct type t = int end
module B = struct type u = A.t end
module C = G(A)(B)
