class ['a] c = object end
class d = object inherit c end
