type 'a r = { f : 'a }
type 'a same = { s1 : 'a; s2 : 'a }
let clash = { s1 = { f = 1 }; s2 = { f = "" } }
