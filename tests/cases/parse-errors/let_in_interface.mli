val x : int
let y = 1
