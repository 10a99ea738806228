type t = 'a list constraint 'a = 'a
