let f ~a = (a : int)
let y = f ~b:1
