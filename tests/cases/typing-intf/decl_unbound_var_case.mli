type t = A of 'a constraint 'a = 'b
