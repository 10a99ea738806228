let bad (o : < m : int >) = o#n
