let self_apply x = x x
let nest x = [x] = x
let pair x = (x, x) = x
let fix f = (fun x -> f (fun v -> x x v)) (fun x -> f (fun v -> x x v))
let plain x y = (x, y)
let deep x = [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[x]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]] = x
