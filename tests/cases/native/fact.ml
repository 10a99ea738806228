let rec fact n = if n <= 1 then 1 else n * fact (n - 1)
let g a = (a +. 1.5) *. a
let h x = try fact x with Not_found -> 0
