class c = object (self) method get = 1 method again = self#get end
let p = new c
let o = object inherit c method extra = 2 end
