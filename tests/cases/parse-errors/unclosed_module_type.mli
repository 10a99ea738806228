module type S = (sig end
let x = 1
