external ( + ) : int -> int -> int = "%addint"
let x = 1
let y = x + z
