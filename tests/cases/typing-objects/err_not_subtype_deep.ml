let f o = (o : < m : < a : int > > :> < m : < a : int; b : int > >)
