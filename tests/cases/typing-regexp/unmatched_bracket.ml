let r = [/x[ab/]
