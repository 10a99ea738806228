let f = function (x, y -> x
