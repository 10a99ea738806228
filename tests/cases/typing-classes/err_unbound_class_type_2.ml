class type a = object inherit b end
and b = object end
