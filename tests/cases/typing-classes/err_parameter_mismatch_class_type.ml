class type ['a] c = object constraint 'a = int end
class type d = object inherit [string] c end
