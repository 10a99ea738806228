external x : int = "x"
