type t = [ `A of int | `B of 'a ] constraint 'a = 'a
