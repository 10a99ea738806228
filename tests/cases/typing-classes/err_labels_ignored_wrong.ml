class c ~x ~y = object val a = (x : int) val b = (y : int) end
class d = c ~x:1 2
