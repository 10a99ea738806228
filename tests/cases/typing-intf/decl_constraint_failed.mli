type 'a t = A of 'a u and 'b u = 'b constraint 'b = int
