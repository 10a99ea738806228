class c = object inherit nowhere end
