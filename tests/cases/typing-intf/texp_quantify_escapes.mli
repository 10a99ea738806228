val x : 'a * < m : 'b. ('b as 'a) >
