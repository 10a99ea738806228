let g = generic 1 | 2.0
generic val p : {'a, 'b < int -> int} => 'a -> 'b = fun x -> x
let f = function [: int :] -> 1 | [: _ :] -> 0
let used_in_type () =
  let t = 1 and unused = 2 in
  [: ^t :]
