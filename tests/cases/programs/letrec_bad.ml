external ( + ) : int -> int -> int = "%addint"
let rec x = x + 1
