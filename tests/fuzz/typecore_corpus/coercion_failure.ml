let rec2 (o : < m : int >) = (o :> < m : 'a; n : int > as 'a)
