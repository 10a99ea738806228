let t1 = function (true, _) -> 0 | (_, true) -> 1
let t2 = function (0, _, 'a') -> 0 | (_, true, _) -> 1
let t3 = function (`A, `B) -> 0 | (`B, `A) -> 1
let t4 = function (Some _, Some _, _, _) -> 0 | (None, _, _, _) -> 1
let t5 = function (_, _, _, _, _, _, _, 0) -> 0 | (1, _, _, _, _, _, _, _) -> 1
