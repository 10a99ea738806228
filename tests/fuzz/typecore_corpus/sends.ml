external ( + ) : int -> int -> int = "%addint"
let f x = x#m
let g o = o#a + o#b 1
let chain o = o#get#set 0
let get (o : < m : int; .. >) = o#m
let poly (o : < id : 'a. 'a -> 'a >) = (o#id 1, o#id "s")
let mono o = let a = o#id 1 in a
let n = 1#m
