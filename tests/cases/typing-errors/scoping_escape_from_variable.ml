let f x = let module M = struct type t = A let v = A end in if true then x else M.v
