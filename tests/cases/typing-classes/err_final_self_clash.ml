let o = object (_ : < m : int >) method m = 1 method n = 2 end
