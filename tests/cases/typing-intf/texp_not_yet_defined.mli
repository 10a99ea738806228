type t = [ `A | t ]
