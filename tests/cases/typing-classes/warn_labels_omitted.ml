class c ~x ~y = object val a = (x : int) val b = (y : int) end
class d = c 1 2
