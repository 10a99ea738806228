let o = object method m = 1
