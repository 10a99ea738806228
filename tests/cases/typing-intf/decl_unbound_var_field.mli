type t = { f : 'a } constraint 'a = 'b
