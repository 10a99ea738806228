let w = object (self) val mutable v = 0 method get = v method set x = v <- x method copy = {< v = 1 >} method me = (self :> < get : int >) end
let w2 = object inherit c as super method m = super#m + 1 end
