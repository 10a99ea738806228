class c = object val virtual v : int method virtual m : int method virtual n : int end
