type r = { f : 'a 'b. 'a -> ('a as 'b) }
