let f v =
  match v with
  | (x as y) -> 0

let g v =
  match v with
  | Some (a, b) -> a
  | None -> 0

let h = function
  | [x; _y] -> 0
  | _ -> 1
