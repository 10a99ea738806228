class c ?(x = 1) = object val v = x end
class d ?x () = object val v = (x : int option) end
