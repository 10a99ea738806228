type 'a t = < m : 'b. 'b -> 'a u > and 'c u = 'c constraint 'c = int
