let f (o : < m : int >) = (o :> < m : 'a; n : int > as 'a)
