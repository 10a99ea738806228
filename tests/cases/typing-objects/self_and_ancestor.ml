external ( + ) : int -> int -> int = "%addint"
class a = object method m = 1 end
class b = object (self)
  inherit a as super
  val x = 0
  val mutable y = 0
  method m = super#m + x
  method n = self#m + 1
  method bump = y <- y + 1
  method copy = {< y = 5 >}
  method me = (self :> b)
end
