let f = function (Some x, _) | (None, x) -> x
let g x = try assert (x = x); x with Not_found -> x
for i = 1 to 3 do () done
