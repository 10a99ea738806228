external ( + ) : int -> int -> int = "%addint"
let f ?(x = 0) ~y = x + y
let z = f 1
