val v : int
