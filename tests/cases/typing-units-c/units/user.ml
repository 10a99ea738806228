module P = Lib.Pair (Lib.Int)
let p : Lib.Int.t Lib.pair = (1, 2)
let a = P.first p
let c = Lib.x
let g = Lib.Green a
let q = { Lib.origin with Lib.y = a }
let s = Lib.swap (c, p)
let e = Lib.Failed "no"
