external p : int -> bool = "p"
let guarded = function Some x when p x -> x | Some 0 -> 1 | _ -> 2
let all_guarded = function x when p x -> 1 | y when p y -> 2
let alias = function (Some x as y) when p x -> y | y -> y
