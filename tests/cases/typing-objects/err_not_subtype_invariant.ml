type 'a r = { mutable c : 'a }
let f (x : < m : int > r) = (x : < m : int > r :> < > r)
