let f x = x#m
let g (o : < m : int; n : int >) = (o :> < m : int >)
