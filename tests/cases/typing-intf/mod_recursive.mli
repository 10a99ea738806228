module rec A : sig type t = B.t * int val f : B.u -> t end
and B : sig type t = int type u = A.t end
