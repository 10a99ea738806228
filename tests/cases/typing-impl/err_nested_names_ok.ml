type t = int
module M = struct type t = bool module M = struct end end
