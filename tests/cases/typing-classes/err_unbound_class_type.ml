class type c = object inherit nowhere end
