external ( + ) : int -> int -> int = "%addint"
let f x = x + 1
let y = f "hello"
