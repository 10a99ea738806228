let f () =
  let x = 1 in
  let x = x + 1 in
  x

let g () =
  let x = 1 in
  let x = 2 in
  x
