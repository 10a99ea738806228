let f = function ([: 'a * 'a :], x) -> x | (_, x) -> x
