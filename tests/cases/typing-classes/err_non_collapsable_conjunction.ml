class ['a] c = object constraint 'a = [< `A of int & string ] end
