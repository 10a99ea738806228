type t = < m : 'a > constraint 'a = 'b
