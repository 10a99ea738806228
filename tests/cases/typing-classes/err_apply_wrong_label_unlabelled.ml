class c ~x ~y = object val v = (x : int) val w = (y : int) end
class d = c 1
