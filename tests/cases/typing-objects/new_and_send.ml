external ( + ) : int -> int -> int = "%addint"
class point x0 = object
  val mutable x = x0
  method get = x
  method move d = x <- x + d
end
let p = new point 1
let () = p#move 2
let g = p#get
let mk = new point
let up = (p :> < get : int >)
