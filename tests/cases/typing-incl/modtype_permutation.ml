module M : sig module type T = sig val x : int val y : int end end = struct
  module type T = sig val y : int val x : int end
end
