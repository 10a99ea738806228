class c ~x (y : int) = object val v = (x : int) end
class d = c 3 ~z:1
