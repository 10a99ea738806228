let x = 1
generic val f : int = 1
