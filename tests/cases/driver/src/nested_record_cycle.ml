type 'a t = { v : int; n : 'a }
let cycle w = if true then w else { v = 1; n = { v = 2; n = w } }
