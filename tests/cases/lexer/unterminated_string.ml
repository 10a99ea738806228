let x = 1
let s = "abc
