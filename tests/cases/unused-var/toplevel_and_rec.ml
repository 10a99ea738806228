let top = 1
let rec loop n = if n = 0 then 0 else loop (n - 1)
let f () =
  let rec self_call n = if n = 0 then 0 else self_call (n - 1) in
  0
let g () =
  for i = 1 to 10 do () done
