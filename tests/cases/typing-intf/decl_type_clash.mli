type t = A constraint u = int and u = string
