let f o = (o : < m : int > :> < m : int; n : bool >)
