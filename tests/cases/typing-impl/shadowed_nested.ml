(* Shadowed values are removed below modules that hide nothing themselves,
   in functor results, and not at all where no name is repeated. *)
module Outer = struct
  module Plain = struct let p = 1 let q = "q" end
  module Inner = struct
    let x = 1
    let x = "x"
  end
  let o = 0
end
module F (X : sig val v : int end) = struct
  let r = X.v
  let r = (X.v, "r")
  module G = struct exception Ex let g = () let g = 1 end
end
module H (X : sig end) = struct let h = 1 end
let top = 1
