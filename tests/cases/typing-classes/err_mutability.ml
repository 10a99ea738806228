class a = object val mutable x = 1 end
class b = object inherit a val x = 2 end
