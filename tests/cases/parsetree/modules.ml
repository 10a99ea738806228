module A = B
module C = struct let x = 1 end
module D (X : S) (Y : T) : U = struct end
module E = functor (X : S) -> struct end
module F = G (H) (I.J)
module K = (L : M)
module N = (O)
module rec P : Q = R and S : T = U
module type V = sig end
module type W = functor (X : S) -> sig end with type t = int
module type Y = S with type 'a t = 'a list and module M = N.O(P) and type u = private int
module type Z = (S)
open M.N
include F(X)
