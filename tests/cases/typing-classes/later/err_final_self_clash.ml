let o = object (_ : < m : int; n : int >) method m = 1 end
