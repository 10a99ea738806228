let r = [/abc
let x = 1
