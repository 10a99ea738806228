class type ['a] c = object end
class type d = object inherit [int, int] c end
