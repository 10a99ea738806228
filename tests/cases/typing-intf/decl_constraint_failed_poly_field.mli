type 'a t = { f : 'b. 'b -> 'a u } and 'c u = 'c constraint 'c = < m : int; .. >
