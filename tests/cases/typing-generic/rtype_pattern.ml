let f = function [: 'a -> 'a :] -> 1 | [: int :] -> 2 | _ -> 0
