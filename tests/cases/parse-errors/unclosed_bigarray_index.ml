let _ = a.{1, 2
let y = 3
