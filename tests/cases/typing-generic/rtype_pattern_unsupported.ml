let f = function [: < m : int > :] -> 1 | _ -> 0
