let a = 1
let b = (a, (a : char))
let c = 2
