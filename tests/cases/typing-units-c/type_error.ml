external add : int -> int -> int = "%addint"
let x = add 1 "two"
