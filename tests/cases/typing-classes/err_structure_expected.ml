class f (x : int) = object end
class g = object inherit f end
