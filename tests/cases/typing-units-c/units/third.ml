let both = (User.c, Lib.y)
