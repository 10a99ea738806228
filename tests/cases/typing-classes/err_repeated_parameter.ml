class ['a, 'a] c = object end
