generic val f : int = 1
