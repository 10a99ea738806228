module M = struct
  let x = 1
  module N = struct let y = x end
end
let z = M.N.y
