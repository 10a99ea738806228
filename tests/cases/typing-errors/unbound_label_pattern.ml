let f {contents = x} = x
