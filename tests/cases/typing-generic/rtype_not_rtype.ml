let x = 1
let t = [: ^x list :]
