let f = function Some x -> x | Nothing -> 0
