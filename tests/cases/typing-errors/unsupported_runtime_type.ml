let x = 1
let t = [: int -> int :]
