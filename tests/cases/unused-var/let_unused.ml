let f () =
  let x = 1 in
  2

let g () =
  let (x, y) = (1, 2) in
  y

let h () =
  let _ignored = 1 and used = 2 in
  used
