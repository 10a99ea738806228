type point = { x : int; y : int }
type 'a box = { mutable contents : 'a }
let origin = { x = 0; y = 0 }
let get_x p = p.x
let move p dx = { p with x = p.x + dx }
let set b v = b.contents <- v
