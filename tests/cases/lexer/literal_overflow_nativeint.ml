let a = 0xffffffffn
let b = 4294967296n
