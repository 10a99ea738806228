class c = object end
class d = c 1
