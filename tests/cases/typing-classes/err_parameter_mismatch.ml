class ['a] c = object constraint 'a = int end
class d = object inherit [string] c end
