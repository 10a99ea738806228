(*) this opens a comment *)
let f = ( *)
let s = "a\qb"
