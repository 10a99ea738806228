type 'a t = A of 'a constraint 'a = int and u = B of bool t
