class c (x : int) = object end
class d = c 1 2
