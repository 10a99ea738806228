class c ~x = object val v = (x : int) end
class d = c ~y:1
