let f = function [: nothing :] -> 1 | _ -> 0
