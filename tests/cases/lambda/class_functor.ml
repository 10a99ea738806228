(* A class inside a functor: its table is cached in the functor's closure
   and built on the first application only. *)
external ( + ) : int -> int -> int = "%addint"
module type S = sig val step : int end
module Make (X : S) = struct
  class counter = object (self)
    val mutable n = 0
    method get = n
    method bump = n <- n + X.step; self#get
  end
end
module M = Make (struct let step = 2 end)
let c = new M.counter
let v = c#bump
