class c = object (self : int) end
