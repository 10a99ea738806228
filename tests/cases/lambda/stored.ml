let hidden = 1
external succ : int -> int = "%succint"
let exported = succ hidden
module M = struct let v = exported let w = v end
let after = M.v
