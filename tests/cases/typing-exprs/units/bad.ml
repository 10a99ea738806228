type t = { mutable n : int }
let create n = { n = n }
let next c = c
