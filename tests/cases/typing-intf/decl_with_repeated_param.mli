module type S = sig type ('a, 'b) t end with type ('a, 'a) t = 'a list
