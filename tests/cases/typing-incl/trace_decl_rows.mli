type 'a t = 'a constraint 'a = [< `A | `B ] list constraint 'a = [ `C ] list
