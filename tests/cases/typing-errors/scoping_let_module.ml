let ok = let module M = struct type t = A let x = 1 end in M.x
let bad = let module M = struct type t = A let x = A end in M.x
