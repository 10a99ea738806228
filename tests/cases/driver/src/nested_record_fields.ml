type 'a r = { f : 'a }
type ('a, 'b) two = { x : 'a; y : 'b }
type 'a same = { s1 : 'a; s2 : 'a }
type 'a cd = { da : 'b; db : 'a } constraint 'a = 'b list
type 'a t = { v : int; n : 'a }
let last = { v = 1; n = { v = 2; n = { v = 3; n = () } } }
let first_of_two = { x = { f = 1 }; y = { x = "a"; y = { f = [] } } }
let shared = { s1 = { f = 1 }; s2 = { f = 2 } }
let constrained = { db = [ { f = 1 } ]; da = { f = 2 } }
let weak = { v = 1; n = { f = ref [] } }
let poly w = { x = w; y = { x = { f = w }; y = { f = w } } }
let copied = { last with n = { v = 4; n = () } }
let o = object method m : 'a. 'a -> (int, 'a r) two = fun w -> { x = 1; y = { f = w } } end
