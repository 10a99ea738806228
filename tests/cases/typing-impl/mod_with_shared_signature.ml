(* One module type refined several ways: each refinement keeps to itself,
   the nested items follow their own refinement, and an include of a
   refinement binds its items afresh. *)
module type S = sig
  type t
  val x : t
  val same : t -> t
  module N : sig type u = t val y : u end
end
module A : S with type t = int = struct
  type t = int
  let x = 1
  let same v = v
  module N = struct type u = t let y = 2 end
end
module B : S with type t = bool = struct
  type t = bool
  let x = true
  let same v = v
  module N = struct type u = t let y = false end
end
module type T = sig
  include S with type t = int
  val z : t
end
module D : T = struct
  include A
  let z = A.same A.N.y
end
module F (X : S) : S with type t = X.t list = struct
  type t = X.t list
  let x = [X.x]
  let same v = v
  module N = struct type u = t let y = [X.N.y] end
end
module FA = F (A)
let r = (A.same A.N.y, B.same B.N.y, D.same D.z, FA.same [D.z; A.x])
