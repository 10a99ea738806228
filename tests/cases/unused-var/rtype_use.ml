let f () =
  let t = [: int :] in
  [: ^t :]
