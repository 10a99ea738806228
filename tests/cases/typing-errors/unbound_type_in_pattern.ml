let f = function #foo -> 0
