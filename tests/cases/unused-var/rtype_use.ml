let f () =
  let t = 1 in
  [: ^t :]
