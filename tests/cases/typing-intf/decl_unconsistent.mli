type 'a t = 'a constraint 'a = int constraint 'a = string
