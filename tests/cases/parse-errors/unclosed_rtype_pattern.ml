let f = function [: int -> 1
