let f x = x
let y = f (f 1)
module M = struct let z = f y end
