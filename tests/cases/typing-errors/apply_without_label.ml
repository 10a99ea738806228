let g ~x ~y = (x : int)
let z = g ~x:1 3
