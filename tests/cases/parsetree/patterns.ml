let f = function
  | 'a' .. 'c' -> 1
  | 'z' .. 'x' -> 2
  | 'q' .. 'q' -> 3
  | -1 | -2.5 | -3l | -4L | -5n | 1.0 -> 4
  | (x : int) -> 5
  | Some x, None -> 6
  | A (a, b) | B a as c -> 7
  | M.C x :: rest -> 8
  | (x, y) as p -> 9
  | true | false | () -> 10
  | "s" -> 11
  | _ -> 12
let (a, b) = c
let Some x = y
let x :: y = z
