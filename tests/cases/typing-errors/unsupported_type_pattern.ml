let f = function [: int :] -> 1 | [: _ :] -> 0
