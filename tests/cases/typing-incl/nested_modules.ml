module M : sig module N : sig module O : sig val x : int end end end = struct
  module N = struct module O = struct let x = "x" end end
end
