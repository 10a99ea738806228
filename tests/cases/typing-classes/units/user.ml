class big_square = object inherit Shapes.square 10.0 method big = true end
class virtual labelled = object inherit Shapes.shape method label = "l" end
class type tagged = object inherit Shapes.named method tag : int end
