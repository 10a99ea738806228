type ('a, 'a) t = int
