let f : x:int -> int = fun y -> y
