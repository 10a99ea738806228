let total = A.base + 2
let describe () = "B uses " ^ A.describe total
exception Boom of int
let check n = if n > A.base then raise (Boom n) else n
