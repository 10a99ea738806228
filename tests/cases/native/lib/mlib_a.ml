let double x = 2 * x
let name = "mlib_a"
