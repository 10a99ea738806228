let s = "continued \
     here"
let t = "raw
newline"
let u = \
