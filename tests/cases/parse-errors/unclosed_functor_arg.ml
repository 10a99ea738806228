module M = F (X
let y = 1
