let f (x : int) = (x :> < m : int >)
