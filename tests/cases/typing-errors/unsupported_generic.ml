let x = 1
let g = generic 1 | 2.0
