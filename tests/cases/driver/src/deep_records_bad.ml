type 'a r = { f : 'a }
type p = { id : 'a. 'a -> 'a; k : int }
let bad = { f = { id = (fun x -> x + 1); k = 4 } }
