val count : int
