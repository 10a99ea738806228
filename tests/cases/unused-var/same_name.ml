let f p =
  match p with
  | (x, x) -> x

let g p =
  match p with
  | ((x as y) as x) -> y

let h () =
  let rec a n = if n = 0 then 0 else b (n - 1)
  and b n = a n
  and c n = n in
  let (u, v) = (1, 2) and w = 3 in
  u + w

let k l =
  for i = 0 to 1 do
    for i = 2 to 3 do () done
  done;
  match l with
  | [z] | z :: _ -> 0
  | _ -> 1

let rec top1 n = n and top2 m = top1 m
