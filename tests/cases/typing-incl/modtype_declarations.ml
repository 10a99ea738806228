module M : sig module type T = sig val x : int end end = struct
  module type T = sig val x : string end
end
