let l1 = function [] -> 0 | [_] -> 1
let l2 = function _ :: _ -> 0
let l3 = function [] -> 0 | [1] -> 1 | _ :: _ :: _ -> 2
let l4 = function Some (1 :: _) -> 0 | None -> 1
let l5 = function (0 :: _) :: _ -> 0 | [] -> 1
