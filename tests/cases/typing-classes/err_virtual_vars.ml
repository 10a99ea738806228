class c = object val virtual v : int end
