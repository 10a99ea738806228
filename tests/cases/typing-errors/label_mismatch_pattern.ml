type a = {x : int}
type b = {y : int}
let f {x = x; y = y} = x
