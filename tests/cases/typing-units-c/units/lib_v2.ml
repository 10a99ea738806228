type 'a pair = 'a * 'a
type color = Red | Green of int
type point = { x : int; mutable y : int }
exception Failed of string
let origin = { x = 0; y = 0 }
let x = 1
let x = Red
let swap (a, b) = (b, a)
module type ORDERED = sig type t val compare : t -> t -> int end
module Int = struct type t = int external compare : int -> int -> int = "%compare" end
module Pair (O : ORDERED) = struct
  type t = O.t pair
  let first ((a, _) : t) = a
end
let y = 2
