let g ~y = (y : int)
let z = g ?x:None
