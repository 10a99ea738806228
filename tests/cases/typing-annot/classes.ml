class point ?(x = 0) (y : int) = object (self)
  val mutable px = x
  method get = px
  method move d = px <- d
  initializer self#move y
end
class twice = let k = 2 in object inherit point ~x:k 1 method k = k end
let o = object val v = 'c' method v = v end
class plain = object inherit point 5 end
