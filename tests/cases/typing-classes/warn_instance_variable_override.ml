class a = object val x = 1 end
class b = object val x = 2 end
class two_parents = object inherit a inherit b end
class redefined = object inherit a val x = 3 end
class virtual_one = object val virtual x : int inherit a end
