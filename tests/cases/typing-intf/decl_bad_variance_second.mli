type ('a, -'b) t = 'a * 'b
