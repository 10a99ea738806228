let f : int = fun x -> x
