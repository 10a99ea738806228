let o = object (self) val mutable v = 0 method get = v method set x = v <- x end
let v = o#get
let c = object method copy = {< >} end
